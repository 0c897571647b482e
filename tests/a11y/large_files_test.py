#!/usr/bin/python3
"""The large-files screen in the real window, as a user with a screen reader and a keyboard would use it:
    large_files_test.py VELARIN_BINARY SOURCE_DIR
Four big files of different kinds lie in the home folder, the page's starting folder; one is only found
with the smallest minimum size. Choose that size, scan, tick the video with the keyboard and the archive
with the screen reader's Toggle, then show only the archives: the video, now out of sight, is unticked,
and the bar counts the archive alone. Delete: the confirmation names the archive and counts its size,
and after it only the archive is gone from the disk; the video and the two unticked files stay."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

MIB = 1024 * 1024


def sparse(path, size):
    """A file of `size` bytes that takes no room on the disk (the scan counts a file's length)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        files = {"holiday.mp4": (s.home("Videos", "holiday.mp4"), 300 * MIB),
                 "backup.zip": (s.home("Downloads", "backup.zip"), 200 * MIB),
                 "thesis.pdf": (s.home("Documents", "thesis.pdf"), 150 * MIB),
                 # Above the smallest minimum-size choice (50 MB), below the default one (100 MB).
                 "old-disk.iso": (s.home("Downloads", "old-disk.iso"), 70 * MIB)}
        for path, size in files.values():
            sparse(path, size)
        kept = ("thesis.pdf", "old-disk.iso")
        deleted = "backup.zip"

        tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.large"]), what="the large-files entry")
        s.press(tab)
        # The page starts at the home folder: the folder button says so.
        folder = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.chooseFolder"]),
                            what="the folder button")
        s.wait_for(lambda: folder.description == s.home(), what=f"the home folder chosen (shown: {folder.description!r})")

        smallest = f'{texts["large.minSize"]} 50 {texts["common.mb"]}'
        chip = s.wait_for(lambda: s.find(role=pyatspi.ROLE_CHECK_BOX, name=smallest), what="the 50 MB choice")
        s.press(chip)
        s.wait_for(lambda: s.has(chip, pyatspi.STATE_CHECKED), what="the 50 MB choice ticked")
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"]), what="Scan"))

        def listing():
            return s.find(role=pyatspi.ROLE_LIST, name=texts["large.title"])

        def row(name, root=None):
            return s.find(root=root or listing(), role=pyatspi.ROLE_LIST_ITEM,
                          predicate=lambda e: e.name.startswith(name + ","))
        s.wait_for(lambda: listing() is not None and all(row(name) is not None for name in files), timeout=60,
                   what="the four files listed")
        found = listing()
        for name, (path, _) in files.items():
            assert row(name, found).description == path, (name, row(name, found).description)
            assert not s.has(row(name, found), pyatspi.STATE_CHECKED), f"{name} starts unticked"

        # The video by keyboard: into the list, onto its row, Space.
        s.tab_into(found, start=s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["large.filters.other"]))
        rows = [found.getChildAtIndex(i) for i in range(found.childCount)]
        s.move_to_row(found, next(i for i, r in enumerate(rows) if r.name.startswith("holiday.mp4,")))
        s.key("space")
        s.wait_for(lambda: s.has(row("holiday.mp4"), pyatspi.STATE_CHECKED), what="the video ticked")
        # The archive by the screen reader's Toggle on its row.
        s.press(row("backup.zip"), "Toggle")
        s.wait_for(lambda: s.has(row("backup.zip"), pyatspi.STATE_CHECKED), what="the archive ticked")
        assert not s.has(row("thesis.pdf"), pyatspi.STATE_CHECKED) and not s.has(row("old-disk.iso"), pyatspi.STATE_CHECKED)

        summary_prefix = texts["common.selected"].split("{size}")[0].replace("{count}", "2")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name.startswith(summary_prefix)),
                   what="the selection bar saying 2 selected")

        # Only the archives: the ticked video goes out of sight, and its tick with it.
        archives = s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["large.filters.archive"])
        s.press(archives)
        s.wait_for(lambda: s.has(archives, pyatspi.STATE_CHECKED), what="the archives filter")
        s.wait_for(lambda: listing() is not None and listing().childCount == 1 and row("backup.zip") is not None,
                   what="only the archive listed")
        assert s.has(row("backup.zip"), pyatspi.STATE_CHECKED)
        one_prefix = texts["common.selected"].split("{size}")[0].replace("{count}", "1")
        summary = s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name.startswith(one_prefix)),
                             what="the selection bar saying 1 selected once the video is hidden")
        selected_size = summary.name[len(one_prefix):]

        delete = s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"])
        s.wait_for(lambda: s.has(delete, pyatspi.STATE_ENABLED), what="Delete enabled")
        s.press(delete)
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        # It counts and names the archive alone, and its size.
        assert dialog.name == velarin_a11y.counted(texts, "common.deleteConfirmTitle", 1), dialog.name
        assert s.find(root=dialog, role=pyatspi.ROLE_LABEL, predicate=lambda e: deleted in (e.name or "")) is not None, \
            "the confirmation does not name the archive"
        body = texts["common.deleteConfirmPermanent"].replace("{size}", selected_size)
        assert s.find(root=dialog, role=pyatspi.ROLE_LABEL, name=body) is not None, f"no {body!r} in the confirmation"
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                           what="Delete in the confirmation"))

        s.wait_for(lambda: not os.path.exists(files[deleted][0]), timeout=30, what="the archive gone")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG) is None, what="the confirmation closed")
        for name in kept + ("holiday.mp4",):
            assert os.path.exists(files[name][0]), f"{name} was not ticked in sight and must stay"
    print("large files: 50 MB choice, scan, tick by keyboard and by Toggle, a filter hides one and unticks it, delete: "
          "the confirmation names the archive alone, only it is gone, the hidden video and the unticked files stay")


if __name__ == "__main__":
    velarin_a11y.run(main)
