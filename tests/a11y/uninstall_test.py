#!/usr/bin/python3
"""The uninstaller in the real window, as a user with a screen reader would use it:
    uninstall_test.py VELARIN_BINARY SOURCE_DIR
A user's own application (a desktop entry in the sandbox home) with two leftovers of its name: the list
shows it on the first visit as a named row; the screen reader's Toggle opens and closes its panel, and
so does Space on the keyboard; the panel lists both leftovers ticked; Delete asks, and after the yes
the entry and both leftovers are gone from their places, the toast says so and the row has left the
list. A third folder of another program stays."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(data)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        entry = s.home(".local", "share", "applications", "quillpad.desktop")
        write(entry, "[Desktop Entry]\nType=Application\nName=Quillpad\nExec=quillpad %F\nIcon=quillpad\n")
        leftovers = [s.home(".local", "share", "quillpad", "notes.db"), s.home(".cache", "quillpad", "thumbnails.db")]
        for path in leftovers:
            write(path, "q" * 4096)
        other = s.home(".local", "share", "inkwell", "notes.db")
        write(other, "another program's")

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.apps"]), what="the uninstaller entry"))

        def listing():
            return s.find(role=pyatspi.ROLE_LIST, name=texts["apps.title"])

        def row():
            found = listing()
            return found and s.find(root=found, role=pyatspi.ROLE_LIST_ITEM, predicate=lambda e: e.name.startswith("Quillpad,"))
        s.wait_for(lambda: row() is not None, timeout=60, what="the Quillpad row, listed without pressing anything")

        def panel_open():
            return s.find(role=pyatspi.ROLE_PUSH_BUTTON, predicate=lambda e: e.name.startswith(texts["apps.uninstall"] + " · "))
        # A screen reader's Toggle opens the panel and marks the row selected; a second one closes it.
        s.press(row(), "Toggle")
        s.wait_for(lambda: s.has(row(), pyatspi.STATE_SELECTED) and panel_open() is not None, what="the row open")
        s.press(row(), "Toggle")
        s.wait_for(lambda: not s.has(row(), pyatspi.STATE_SELECTED) and panel_open() is None, what="the panel closed")
        # The keyboard: into the list, onto the row, Space.
        search = s.wait_for(lambda: s.find(role=pyatspi.ROLE_TEXT), what="the search field")
        s.tab_into(listing(), search)
        found = listing()
        s.move_to_row(found, next(i for i in range(found.childCount) if found.getChildAtIndex(i).name.startswith("Quillpad,")))
        s.key("space")
        s.wait_for(lambda: s.has(row(), pyatspi.STATE_SELECTED) and panel_open() is not None, what="the row open by Space")

        def leftover_box(folder):
            return s.find(role=pyatspi.ROLE_CHECK_BOX, predicate=lambda e: e.name.startswith(folder + ","))
        for folder in ("~/.local/share/quillpad", "~/.cache/quillpad"):
            box = s.wait_for(lambda: leftover_box(folder), what=f"the leftover {folder}")
            if not s.has(box, pyatspi.STATE_CHECKED):  # a weak match starts unticked: the user opts in
                s.press(box)
                s.wait_for(lambda: s.has(leftover_box(folder), pyatspi.STATE_CHECKED), what=f"{folder} ticked")
        assert leftover_box("~/.local/share/inkwell") is None, "another program's folder is no leftover of this one"

        assert panel_open() is not None, "the panel's Uninstall button"
        s.wait_for(lambda: s.focus_within(listing()), what="the keyboard still on the list")
        s.key("Delete")  # the open application's uninstall, asked first
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation, always asked")
        title = texts["apps.uninstallConfirm"].replace("{name}", "Quillpad")
        assert dialog.name == title, f"confirmation titled {dialog.name!r}, expected {title!r}"
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                           what="Delete in the confirmation"))

        done = texts["apps.done"].replace("{name}", "Quillpad")
        s.wait_for(lambda: s.find(name=done), timeout=30, what="the toast of the uninstall")
        s.wait_for(lambda: not os.path.exists(entry) and not any(os.path.exists(p) for p in leftovers),
                   what="the entry and both leftovers gone")
        assert os.path.exists(other), "another program's folder must stay"
        s.wait_for(lambda: s.find(predicate=lambda e: e.name.startswith("Quillpad,")) is None, what="the row gone")
    print("uninstaller: listed at once, opened by Toggle and by Space, two leftovers, Delete asked, uninstalled; files and row gone")


if __name__ == "__main__":
    velarin_a11y.run(main)
