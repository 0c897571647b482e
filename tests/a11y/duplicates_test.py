#!/usr/bin/python3
"""The duplicates screen in the real window, as a user with a screen reader and a keyboard would use it:
    duplicates_test.py VELARIN_BINARY SOURCE_DIR
Three groups of copies (same content, different folders and dates) lie in the home folder. Scan, tick
every copy of one group with the keyboard and delete: the app refuses with a notification before any
confirmation, and nothing is deleted. Then keep the newest of each group, delete, confirm: on the disk
exactly one copy of each group is left, the newest."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

KIB = 1024
DAY = 86400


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
        now = time.time()
        # Per group: its size (above the 1 MB the scan starts at) and its copies, each some days old.
        # The newest copy is in a different folder in each group.
        groups = {
            "beach": (1536 * KIB, {s.home("Pictures", "2024", "beach.jpg"): 300, s.home("Downloads", "beach.jpg"): 10,
                                   s.home("Backup", "beach.jpg"): 100}),
            "song": (2200 * KIB, {s.home("Music", "song.flac"): 5, s.home("Downloads", "song (1).flac"): 50}),
            "notes": (1200 * KIB, {s.home("Documents", "notes.pdf"): 200, s.home("Desktop", "notes.pdf"): 20,
                                   s.home("Backup", "notes.pdf"): 1}),
        }
        for size, copies in groups.values():
            content = os.urandom(size)
            for path, age in copies.items():
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)
                os.utime(path, (now - age * DAY, now - age * DAY))
                own_note(os.path.dirname(path))
        newest = {group: min(copies, key=copies.get) for group, (_, copies) in groups.items()}
        every_copy = [path for _, copies in groups.values() for path in copies]

        tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.duplicates"]), what="the duplicates entry")
        s.press(tab)
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"]), what="Scan"))

        def listing():
            return s.find(role=pyatspi.ROLE_LIST, name=texts["dupes.title"])

        def rows():
            """The file rows by path (each copy's description), and their places in the list."""
            found = listing()
            by_path = {}
            for i in range(found.childCount):
                child = found.getChildAtIndex(i)
                if child.description:
                    by_path[child.description] = (i, child)
            return by_path
        s.wait_for(lambda: listing() is not None and set(rows()) == set(every_copy), timeout=60,
                   what="every copy listed, told apart by its folder")
        found = listing()

        # Every copy of the beach photo, by keyboard: into the list, onto each row, Space.
        s.tab_into(found, start=s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["dupes.keepOldest"]))
        beach = groups["beach"][1]
        for path in sorted(beach, key=lambda p: rows()[p][0]):
            s.move_to_row(found, rows()[path][0])
            s.key("space")
            s.wait_for(lambda: s.has(rows()[path][1], pyatspi.STATE_CHECKED), what=f"{path} ticked")
        assert all(s.has(child, pyatspi.STATE_CHECKED) == (path in beach) for path, (_, child) in rows().items())

        delete = s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"])
        s.wait_for(lambda: s.has(delete, pyatspi.STATE_ENABLED), what="Delete enabled")
        shown = s.record("object:state-changed:showing")  # what appears from here on, in order
        s.press(delete)
        # Refused at once: a notification says why, and no confirmation opened before it.
        s.wait_for(lambda: (pyatspi.ROLE_NOTIFICATION, texts["dupes.keepOne"], 1) in shown,
                   what=f"the keep-one notification (heard: {shown})")
        assert s.find(role=pyatspi.ROLE_DIALOG) is None, "the refusal comes before any confirmation"
        assert not [e for e in shown if e[0] == pyatspi.ROLE_DIALOG], f"no dialog may appear: {shown}"
        assert all(os.path.exists(path) for path in every_copy), "nothing is deleted"

        # Keep the newest of each group: every other copy is ticked, the beach photo's choice by hand is gone.
        keep_newest = s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["dupes.keepNewest"])
        s.press(keep_newest)
        s.wait_for(lambda: all(s.has(child, pyatspi.STATE_CHECKED) == (path not in newest.values())
                               for path, (_, child) in rows().items()), what="all but the newest copies ticked")
        to_delete = len(every_copy) - len(groups)
        summary_prefix = texts["common.selected"].split("{size}")[0].replace("{count}", str(to_delete))
        summary = s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name.startswith(summary_prefix)),
                             what=f"the selection bar saying {to_delete} selected")
        selected_size = summary.name[len(summary_prefix):]

        s.press(delete)
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        assert dialog.name == velarin_a11y.counted(texts, "common.deleteConfirmTitle", to_delete), dialog.name
        # The only dialog since the refused delete is this one.
        s.wait_for(lambda: [e for e in shown if e[0] == pyatspi.ROLE_DIALOG], what="the confirmation heard")
        assert [e[1] for e in shown if e[0] == pyatspi.ROLE_DIALOG] == [dialog.name], shown
        body = texts["common.deleteConfirmPermanent"].replace("{size}", selected_size)
        assert s.find(root=dialog, role=pyatspi.ROLE_LABEL, name=body) is not None, f"no {body!r} in the confirmation"
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                           what="Delete in the confirmation"))

        older = [path for path in every_copy if path not in newest.values()]
        s.wait_for(lambda: not any(os.path.exists(path) for path in older), timeout=30, what="every older copy gone")
        for group, path in newest.items():
            assert os.path.exists(path), f"the newest {group} copy must stay: {path}"
        # No group is left with two copies: the screen has nothing more to show.
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, name=texts["common.allClear"]), what="all clear")
    print("duplicates: every copy of a group refused with a notification before any dialog; keep newest, delete, "
          "confirm: one copy of each group left, the newest")


if __name__ == "__main__":
    velarin_a11y.run(main)
