#!/usr/bin/python3
"""The duplicates screen's keep-in-folder choice and its replacement by hard links, in the real window, as a
user with a screen reader and a keyboard would use them:
    duplicates_link_test.py VELARIN_BINARY SOURCE_DIR
Two groups of copies lie in the home folder, each with one copy in Pictures/Albums. Scan; "Keep copies
in…" with Albums chosen in the folder dialog ticks exactly the copies outside it. "Replace with hard
links", reached by Tab, asks first and says what happens; after the yes every ticked copy is a second name
of the copy in Albums, with the same bytes, the banner says what came back, and the groups are gone."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

KIB = 1024


def own_note(folder):
    """A small file of the folder's own, so that no two folders holding copies are alike as a whole: this
    test is about copies of files, which folders alike would take in."""
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write(folder)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        albums = s.home("Pictures", "Albums")
        groups = {
            "beach": (1536 * KIB, [os.path.join(albums, "beach.jpg"), s.home("Downloads", "beach.jpg"),
                                   s.home("Backup", "beach.jpg")]),
            "film": (2200 * KIB, [os.path.join(albums, "film.mp4"), s.home("Desktop", "film.mp4")]),
        }
        content = {}
        for name, (size, copies) in groups.items():
            content[name] = os.urandom(size)
            for path in copies:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content[name])
                own_note(os.path.dirname(path))
        kept = {copies[0] for _, copies in groups.values()}
        outside = [path for _, copies in groups.values() for path in copies[1:]]
        every_copy = [path for _, copies in groups.values() for path in copies]

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.duplicates"]), what="the duplicates entry"))
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"]), what="Scan"))

        def listing():
            return s.find(role=pyatspi.ROLE_LIST, name=texts["dupes.title"])

        def rows():
            found = listing()
            return {found.getChildAtIndex(i).description: found.getChildAtIndex(i)
                    for i in range(found.childCount) if found.getChildAtIndex(i).description}
        s.wait_for(lambda: listing() is not None and set(rows()) == set(every_copy), timeout=60, what="every copy listed")

        # Keep the copies in Albums: the folder is chosen in the folder dialog, typed as a path.
        s.press(s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["dupes.keepIn"]))
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the folder dialog")
        edit = s.wait_for(lambda: s.find(root=dialog, role=pyatspi.ROLE_TEXT,
                                         predicate=lambda e: s.has(e, pyatspi.STATE_EDITABLE)), what="its path field")
        s.press(edit, "SetFocus")
        s.wait_for(lambda: s.has(edit, pyatspi.STATE_FOCUSED), what="focus in the path field")
        s.key("ctrl+a")
        s.type_text(albums)
        s.key("Return")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG) is None, what="the folder dialog closed")
        s.wait_for(lambda: all(s.has(row, pyatspi.STATE_CHECKED) == (path in outside) for path, row in rows().items()),
                   what="exactly the copies outside Albums ticked")

        # The hard-link action, by keyboard from the delete-all choice of the bar: focusable, named.
        link = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["dupes.linkHard"]), what="the link button")
        assert s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["dupes.linkReflink"]) is not None, "the reflink button"
        s.tab_into(link, start=s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.deselectAll"]))
        s.key("space")
        confirm = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        assert confirm.name == velarin_a11y.counted(texts, "dupes.linkConfirmHardTitle", len(outside)), confirm.name
        said = texts["dupes.linkConfirmHard"].split("{size}")[1][:40]
        assert s.find(root=confirm, role=pyatspi.ROLE_LABEL, predicate=lambda e: said in e.name) is not None, \
            "the confirmation says what happens to the copies"
        assert all(os.stat(path).st_nlink == 1 for path in every_copy), "nothing happens before the yes"
        s.press(s.find(root=confirm, role=pyatspi.ROLE_PUSH_BUTTON, name=texts["dupes.linkConfirmAction"]))

        s.wait_for(lambda: all(os.stat(path).st_nlink > 1 for path in outside), timeout=30, what="every copy linked")
        for name, (_, copies) in groups.items():
            for path in copies:
                assert os.stat(path).st_ino == os.stat(copies[0]).st_ino, f"{path} shares the copy in Albums"
                with open(path, "rb") as f:
                    assert f.read() == content[name], f"{path} keeps its bytes"
        assert all(os.path.exists(path) for path in kept)
        freed = texts["common.freed"].split("{size}")[1]
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name.endswith(freed)),
                   what="the banner saying what came back")
        # Every copy now shares one file: no group wastes anything, so none is listed.
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, name=texts["common.allClear"]), what="all clear")
    print("duplicates: keep in Albums chosen in the folder dialog ticks the copies outside it; replace with hard "
          "links by keyboard, confirmed: each copy a second name of the one in Albums, the groups gone")


if __name__ == "__main__":
    velarin_a11y.run(main)
