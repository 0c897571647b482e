#!/usr/bin/python3
"""What the disk analyser deletes is what the user saw, in the real window:
    disk_swap_test.py VELARIN_BINARY SOURCE_DIR
The user analyses a folder and ticks one of its folders in the list. Before they press Delete, that folder
is renamed and a new one with other work takes its name. The confirmation goes ahead, but the new folder
is not deleted: the page says the folder changed since it was scanned, and both folders are still there."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402


def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"s" * size)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")

    def prepare(session):
        write(session.home("Work", "proj", "old.tar"), 300_000)
        write(session.home("Work", "notes.txt"), 100_000)

    with velarin_a11y.Session(app, language="en", prepare=prepare) as s:
        import pyatspi
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.disk"]), what="the disk entry"))
        s.choose_folder(texts["common.chooseFolder"], s.home("Work"))
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["disk.analyze"]), what="Analyze"))
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LIST, name="Work"), timeout=60, what="the treemap of the folder")

        list_name = texts["disk.listName"].replace("{name}", "Work")

        def row(name):
            return s.find(root=s.find(name=list_name), predicate=lambda e: (e.name or "").startswith(name + ", ")
                          and e.getRole() != pyatspi.ROLE_LIST_ITEM)

        proj = s.wait_for(lambda: row("proj"), what="the proj row")
        s.press(proj, "Toggle")
        s.wait_for(lambda: s.has(row("proj"), pyatspi.STATE_CHECKED), what="proj ticked")

        # Behind the user's back: the folder they saw goes elsewhere and new work takes its name.
        os.rename(s.home("Work", "proj"), s.home("Work", "proj.moved"))
        write(s.home("Work", "proj", "new-work.doc"), 50_000)

        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"]), what="Delete")
        s.wait_for(lambda: s.has(delete, pyatspi.STATE_ENABLED), what="Delete enabled")
        s.press(delete)
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                           what="Delete in the confirmation"))
        s.wait_for(lambda: s.find(predicate=lambda e: "changed since it was scanned" in (e.name or "")
                                  or "changed since it was scanned" in (e.description or "")),
                   timeout=30, what="the page saying the folder changed since the analysis")
        assert os.path.exists(s.home("Work", "proj", "new-work.doc")), "the new folder was deleted"
        assert os.path.exists(s.home("Work", "proj.moved", "old.tar")), "the folder seen was touched"
    print("disk: a folder ticked, then renamed and replaced before Delete; the new folder stays, and the page says "
          "the one seen changed since it was scanned")


if __name__ == "__main__":
    velarin_a11y.run(main)
