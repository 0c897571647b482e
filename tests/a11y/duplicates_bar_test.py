#!/usr/bin/python3
"""The duplicates screen's selection bar in the real window at its smallest size, as a user with a screen
reader and a keyboard finds it:
    duplicates_bar_test.py VELARIN_BINARY SOURCE_DIR LANGUAGE
The window is made 980 x 640. After a scan that found two groups of copies, nothing is ticked: "Deselect
all", both "Replace with …" actions and Delete are there but disabled. Every button of the bar lies inside
the window and none overlaps another or the summary. Ticking one copy by keyboard enables them all. "Keep
copies in…", focused and opened with Space, gets the keyboard back when its folder dialog closes;
no sidebar entry takes it."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

KIB = 1024


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def own_note(folder):
    """A small file of the folder's own, so that no two folders holding copies are alike as a whole: this
    test is about copies of files, which folders alike would take in."""
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write(folder)


def main():
    app, source, language = sys.argv[1], sys.argv[2], sys.argv[3]
    texts = velarin_a11y.translations(source, language)
    with velarin_a11y.Session(app, language=language) as s:
        import pyatspi
        for name, size in (("beach.jpg", 1536 * KIB), ("song.flac", 2200 * KIB)):
            content = os.urandom(size)
            for folder in ("Pictures", "Backup"):
                path = s.home(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)
                own_note(os.path.dirname(path))

        # The smallest window the app allows.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(s.process.pid)], env=s.env,
                               capture_output=True, text=True, timeout=5, check=True)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowsize", "--sync", window, "980", "640"], env=s.env, timeout=10, check=False)
        s.wait_for(lambda: s.extents(s.window)[2:] == (980, 640), what=f"a 980 x 640 window (is {s.extents(s.window)})")

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.duplicates"]), what="the entry"))
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"]), what="Scan"))
        listing = s.wait_for(lambda: s.find(role=pyatspi.ROLE_LIST, name=texts["dupes.title"]), timeout=60,
                             what="the copies listed")
        s.wait_for(lambda: sum(1 for i in range(listing.childCount) if listing.getChildAtIndex(i).description) == 4,
                   timeout=60, what="four copies listed")

        def bar_buttons():
            return {key: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts[key])
                    for key in ("common.deselectAll", "dupes.linkHard", "dupes.linkReflink", "common.delete")}
        buttons = s.wait_for(lambda: all(bar_buttons().values()) and bar_buttons(), what="the bar's buttons")
        for key, button in buttons.items():
            assert not s.has(button, pyatspi.STATE_ENABLED), f"{key} is enabled with nothing selected"

        window = s.extents(s.window)
        nothing = texts["common.selected"].split("{size}")[0].replace("{count}", "۰" if language == "fa" else "0")
        # Numbers are isolated in Persian (first strong isolate … pop directional isolate): read past the marks.
        summary = s.find(role=pyatspi.ROLE_LABEL,
                         predicate=lambda e: e.name.replace("\u2068", "").replace("\u2069", "").startswith(nothing))
        assert summary is not None, f"the bar's summary ({nothing}…)"
        boxes = {key: s.extents(button) for key, button in buttons.items()}
        boxes["summary"] = s.extents(summary)
        for key, (x, y, w, h) in boxes.items():
            assert w > 0 and h > 0, f"{key} has no room: {w} x {h}"
            assert window[0] <= x and x + w <= window[0] + window[2] and window[1] <= y and y + h <= window[1] + window[3], \
                f"{key} at {(x, y, w, h)} is outside the window {window}"
        keys = list(boxes)
        for i, a in enumerate(keys):
            for b in keys[i + 1:]:
                assert not overlap(boxes[a], boxes[b]), f"{a} {boxes[a]} overlaps {b} {boxes[b]}"

        # One copy ticked by keyboard: the bar's actions can act.
        s.tab_into(listing, start=s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["dupes.keepOldest"]))
        first = next(i for i in range(listing.childCount) if listing.getChildAtIndex(i).description)
        s.move_to_row(listing, first)
        s.key("space")
        s.wait_for(lambda: all(s.has(button, pyatspi.STATE_ENABLED) for button in bar_buttons().values()),
                   what="every action of the bar enabled once a copy is ticked")

        keep_in = s.find(role=pyatspi.ROLE_CHECK_BOX, name=texts["dupes.keepIn"])
        s.press(keep_in, "SetFocus")
        s.wait_for(lambda: s.has(keep_in, pyatspi.STATE_FOCUSED), what="focus on Keep copies in…")
        s.key("space")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG) is not None, what="the folder dialog")
        s.key("Escape")
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG) is None, what="the folder dialog closed")
        s.wait_for(lambda: s.has(keep_in, pyatspi.STATE_FOCUSED),
                   what=f"focus back on Keep copies in… (it is on {getattr(s.focused(), 'name', None)!r})")
        dashboard = s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.dashboard"])
        assert not s.has(dashboard, pyatspi.STATE_FOCUSED), "the Dashboard entry took the focus"


if __name__ == "__main__":
    velarin_a11y.run(main)
