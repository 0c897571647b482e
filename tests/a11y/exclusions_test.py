#!/usr/bin/python3
"""The exclusion list in the real window, as a user with a screen reader and a keyboard would use it:
    exclusions_test.py VELARIN_BINARY SOURCE_DIR
Three big files lie in the home folder: a video, a disk image in ~/VMs and an .iso. In Settings the user
types the pattern *.iso and presses Return, then adds ~/VMs with the folder dialog; both are listed with a
named remove button beside the fixed built-in entries. The large-files scan then lists only the video and
its summary says two entries were excluded. Removing *.iso with its button (by keyboard) brings the .iso
back in the next scan, and the summary says one."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

MIB = 1024 * 1024


def sparse(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        files = {"holiday.mkv": s.home("Videos", "holiday.mkv"),
                 "disk.img": s.home("VMs", "disk.img"),
                 "old.iso": s.home("Downloads", "old.iso")}
        for path in files.values():
            sparse(path, 300 * MIB)

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.settings"]), what="Settings"))
        field = s.wait_for(lambda: s.find(role=pyatspi.ROLE_TEXT, name=texts["settings.exclusionField"]),
                           what="the exclusion field")
        # The built-in skips are there from the start, with no remove button.
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, name="node_modules") is not None, what="a built-in skip")

        def remove_button(pattern):
            return s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["settings.removeExclusion"].replace("{pattern}", pattern))
        assert remove_button("node_modules") is None, "a built-in skip cannot be removed"

        # A pattern by keyboard: focus, type, Return.
        s.press(field, "SetFocus")
        s.wait_for(lambda: s.has(field, pyatspi.STATE_FOCUSED), what="the field focused")
        s.type_text("*.iso")
        s.wait_for(lambda: field.queryText().getText(0, -1) == "*.iso", what="the typed pattern")
        s.key("Return")
        s.wait_for(lambda: remove_button("*.iso") is not None, what="*.iso listed with its remove button")
        s.wait_for(lambda: field.queryText().getText(0, -1) == "", what="the field emptied")

        # A folder with the folder dialog.
        s.press(s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["settings.addFolder"]))
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the folder dialog")
        name_field = s.wait_for(lambda: s.find(root=dialog, predicate=lambda e: e.getRole() == pyatspi.ROLE_TEXT
                                               and s.has(e, pyatspi.STATE_FOCUSED)), what="the dialog's name field")
        s.type_text(s.home("VMs"))
        s.wait_for(lambda: name_field.queryText().getText(0, -1) == s.home("VMs"), what="the typed folder")
        s.key("Return")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG) is None, what="the folder dialog to close")
        s.wait_for(lambda: remove_button(s.home("VMs")) is not None, what="~/VMs listed with its remove button")

        def scan_large():
            s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.large"]), what="Large files"))
            button = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"])
                                or s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.rescan"]), what="Scan")
            s.press(button)

        def listed():
            listing = s.find(role=pyatspi.ROLE_LIST, name=texts["large.title"])
            if listing is None:
                return None
            return {listing.getChildAtIndex(i).name.split(",")[0] for i in range(listing.childCount)}

        def summary_says(count):
            said = velarin_a11y.counted(texts, "scan.excluded", count)
            return s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name.endswith(" · " + said)) is not None

        scan_large()
        s.wait_for(lambda: listed() == {"holiday.mkv"}, timeout=60, what=f"only the video listed (listed: {listed()})")
        s.wait_for(lambda: summary_says(2), what="the summary saying 2 excluded")

        # Back in Settings, the .iso pattern goes by its own button, from the keyboard.
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.settings"]), what="Settings"))
        remove = s.wait_for(lambda: remove_button("*.iso"), what="the remove button of *.iso")
        s.press(remove, "SetFocus")
        s.wait_for(lambda: s.has(remove, pyatspi.STATE_FOCUSED), what="the remove button focused")
        s.key("space")
        s.wait_for(lambda: remove_button("*.iso") is None, what="*.iso gone from the list")
        assert remove_button(s.home("VMs")) is not None, "the other exclusion stays"

        scan_large()
        s.wait_for(lambda: listed() == {"holiday.mkv", "old.iso"}, timeout=60,
                   what=f"the .iso found again, the disk image still left out (listed: {listed()})")
        s.wait_for(lambda: summary_says(1), what="the summary saying 1 excluded")
    print("exclusions: a pattern typed and a folder picked leave their files out of the scan, which says how "
          "many; removing the pattern by keyboard brings its file back")


if __name__ == "__main__":
    velarin_a11y.run(main)
