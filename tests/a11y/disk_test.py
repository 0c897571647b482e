#!/usr/bin/python3
"""The disk analyser in the real window, by keyboard and with a screen reader:
    disk_test.py VELARIN_BINARY SOURCE_DIR
The user picks a folder with the page's folder control (typing its path into the folder dialog) and
analyses it. With the arrow keys they move to a folder's tile and open it with Enter, twice: the
breadcrumb shows both levels and the tiles read the drilled folder's children (name, size, share).
Backspace goes up one level; pressing the breadcrumb's first entry, as a screen reader does, shows the
analysed folder's own tiles again.
The list beside the treemap reads the same children, each row a check box. A file written after the
analysis must never show up (nothing is analysed again). The user ticks a file with the screen reader's
Toggle (the tile says it is ticked too) and deletes it after the confirmation: it is gone from the disk,
and the map and the list read what the disk now holds (without the late file). Then the search finds a
file two levels down by name: Enter shows its folder with its row current, and ticks nothing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

# The analysed folder: each level's tiles differ in size, and the folder drilled into is never the
# largest of its level, so that reaching it takes arrow keys.
TREE = {
    "archive": {"old.tar": 600_000},
    "media": {
        "audio": {"song.ogg": 90_000},
        "video": {"clip-a.mkv": 120_000, "clip-b.mkv": 60_000, "trailer.mkv": 20_000},
        "photos": {"beach.jpg": 150_000, "city.jpg": 110_000},
    },
    "notes.txt": 30_000,
}
DRILL = ["media", "video"]


def lay_out(folder, tree):
    for name, content in tree.items():
        path = os.path.join(folder, name)
        if isinstance(content, dict):
            os.makedirs(path)
            lay_out(path, content)
        else:
            with open(path, "wb") as f:
                f.write(b"d" * content)


def space(path):
    """What the item at `path` takes on disk, as du counts it: allocated blocks, folders' own included."""
    st = os.lstat(path)
    own = st.st_blocks * 512
    if not os.path.isdir(path) or os.path.islink(path):
        return own
    return own + sum(space(os.path.join(path, name)) for name in os.listdir(path))


def size_text(size, texts):
    """A size as the app writes it in English: powers of 1000, one decimal under 100 of a unit."""
    value, unit = float(size), "common.b"
    for limit, key in ((1e12, "common.tb"), (1e9, "common.gb"), (1e6, "common.mb"), (1e3, "common.kb")):
        if value >= limit:
            value, unit = value / limit, key
            break
    decimals = 0 if value >= 100 or unit == "common.b" else 1
    return f"{value:.{decimals}f} {texts[unit]}"


def tile_names(path, texts, leave_out=()):
    """What a screen reader hears for each tile of the folder at `path`, largest first: name, space on
    disk, share. `leave_out`: names that came after the analysis."""
    total = space(path) - sum(space(os.path.join(path, name)) for name in leave_out)
    sizes = {name: space(os.path.join(path, name)) for name in os.listdir(path) if name not in leave_out}
    ordered = sorted(sizes.items(), key=lambda item: -item[1])
    return [f"{name}, {size_text(size, texts)}, {round(size * 100 / total)}%" for name, size in ordered]


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")

    def prepare(session):
        os.makedirs(session.home("Projects"))
        lay_out(session.home("Projects"), TREE)

    with velarin_a11y.Session(app, language="en", prepare=prepare) as s:
        import pyatspi
        disk_tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.disk"]), what="the disk entry")
        s.press(disk_tab)

        # The folder control opens the folder dialog; the user types where the folder is.
        s.choose_folder(texts["common.chooseFolder"], s.home("Projects"))

        analyze = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["disk.analyze"]), what="Analyze")
        s.press(analyze)
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LIST, name="Projects"), timeout=60, what="the treemap of the chosen folder")

        def shown():
            return s.find(role=pyatspi.ROLE_LIST, predicate=lambda e: e.childCount > 0
                          and e.getChildAtIndex(0).getRole() == pyatspi.ROLE_LIST_ITEM)

        def tiles():
            return [t.name for t in s.find_all(role=pyatspi.ROLE_LIST_ITEM, root=shown())]

        def focused_tile():
            return s.find(role=pyatspi.ROLE_LIST_ITEM, root=shown(), predicate=lambda e: s.has(e, pyatspi.STATE_FOCUSED))

        def trail():
            """The breadcrumb's entries, first to last, by the folder names they start with."""
            found = []
            for chip in s.find_all(role=pyatspi.ROLE_PUSH_BUTTON):
                for name in ["Projects"] + DRILL + ["photos"]:
                    if chip.name.startswith(name + "  "):
                        found.append((s.extents(chip)[0], name, chip))
            return [(name, chip) for _, name, chip in sorted(found)]

        def showing(levels, folder):
            """The breadcrumb reads `levels`, the last one marked as where the user is, and the tiles are
            `folder`'s children."""
            def check():
                entries = trail()
                path = os.path.join(s.home("Projects"), *levels[1:])
                return [name for name, _ in entries] == levels and tiles() == tile_names(path, texts) \
                    and [s.has(chip, pyatspi.STATE_SELECTED) for _, chip in entries] == [False] * (len(levels) - 1) + [True]
            return check

        s.wait_for(showing(["Projects"], TREE), what="the analysed folder's tiles")

        # Into the treemap by keyboard: Tab until a tile has the focus.
        for _ in range(30):
            if focused_tile() is not None:
                break
            before = s.focused()
            s.key("Tab")
            try:
                s.wait_for(lambda: s.focused() != before, timeout=5, what="the focus to move on")
            except TimeoutError:
                pass
        s.wait_for(focused_tile, what="the keyboard in the treemap")

        def move_to(name):
            """Arrow keys towards the tile of `name` until it has the focus, each step waiting for it."""
            for _ in range(12):
                at = focused_tile()
                if at.name.startswith(name + ", "):
                    return
                target = s.find(role=pyatspi.ROLE_LIST_ITEM, root=shown(), predicate=lambda e: e.name.startswith(name + ", "))
                (fx, fy, fw, fh), (tx, ty, tw, th) = s.extents(at), s.extents(target)
                dx, dy = (tx + tw / 2) - (fx + fw / 2), (ty + th / 2) - (fy + fh / 2)
                key = ("Right" if dx > 0 else "Left") if abs(dx) >= abs(dy) else ("Down" if dy > 0 else "Up")
                before = at.name
                s.key(key)
                s.wait_for(lambda: focused_tile() is not None and focused_tile().name != before,
                           what=f"{key} to move the focus from {before!r}")
            raise AssertionError(f"the arrow keys never reached {name!r}")

        # Two levels down, each by arrows and Enter.
        folder, levels = TREE, ["Projects"]
        for name in DRILL:
            move_to(name)
            s.key("Return")
            folder, levels = folder[name], levels + [name]
            s.wait_for(showing(levels, folder), what=f"the tiles of {'/'.join(levels)}")
            s.wait_for(focused_tile, what="the keyboard still in the treemap")

        # Backspace: one level up, the keyboard stays.
        s.key("BackSpace")
        s.wait_for(showing(["Projects", "media"], TREE["media"]), what="one level up after Backspace")
        s.wait_for(focused_tile, what="the keyboard still in the treemap")
        move_to("video")
        s.key("Return")
        s.wait_for(showing(["Projects", "media", "video"], TREE["media"]["video"]), what="video again")

        # The breadcrumb's first entry, pressed as a screen reader does: back to the top.
        s.press(trail()[0][1])
        s.wait_for(showing(["Projects"], TREE), what="the analysed folder's tiles again")

        # A file that comes after the analysis: the map must not learn of it by measuring again.
        late = s.home("Projects", "late.bin")
        with open(late, "wb") as f:
            f.write(b"l" * 400_000)

        # The list beside the map: one row per child, named as its tile is, each a check box.
        list_name = texts["disk.listName"].replace("{name}", "Projects")
        listing = s.wait_for(lambda: s.find(name=list_name), what="the list beside the treemap")

        def rows():
            return s.find_all(root=s.find(name=list_name), predicate=lambda e: ", " in (e.name or "")
                              and e.getRole() != pyatspi.ROLE_LIST_ITEM)

        def row(name):
            return next((r for r in rows() if r.name.startswith(name + ", ")), None)

        def list_reads(expected):
            """One row per tile, named as the tile is (a folder's row adds how many files it holds)."""
            names = [r.name for r in rows()]
            return len(names) == len(expected) and all(any(n == e or n.startswith(e + ", ") for n in names) for e in expected)

        s.wait_for(lambda: list_reads(tile_names(s.home("Projects"), texts, ["late.bin"])),
                   what="the list reading the tiles' names")
        assert not any(s.has(r, pyatspi.STATE_CHECKED) for r in rows()), "nothing starts ticked"

        def tile(name):
            return s.find(role=pyatspi.ROLE_LIST_ITEM, root=shown(), predicate=lambda e: e.name.startswith(name + ", "))

        s.press(row("notes.txt"), "Toggle")
        s.wait_for(lambda: s.has(row("notes.txt"), pyatspi.STATE_CHECKED), what="notes.txt ticked in the list")
        s.wait_for(lambda: s.has(tile("notes.txt"), pyatspi.STATE_CHECKED), what="notes.txt ticked on the map")

        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"]), what="Delete")
        s.wait_for(lambda: s.has(delete, pyatspi.STATE_ENABLED), what="Delete enabled")
        s.press(delete)
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        assert os.path.exists(s.home("Projects", "notes.txt")), "nothing goes before the confirmation"
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                           what="Delete in the confirmation"))
        s.wait_for(lambda: not os.path.exists(s.home("Projects", "notes.txt")), timeout=30, what="notes.txt gone from the disk")
        expected = tile_names(s.home("Projects"), texts, ["late.bin"])
        s.wait_for(lambda: tiles() == expected, what=f"the map without notes.txt and without the late file: {expected}")
        s.wait_for(lambda: list_reads(expected), what="the list without notes.txt")

        # The search: a name two levels down, shown in its folder; finding it chooses nothing.
        field = s.wait_for(lambda: s.find(role=pyatspi.ROLE_TEXT, name=texts["disk.searchHint"]), what="the search field")
        field.queryComponent().grabFocus()
        s.wait_for(lambda: s.has(field, pyatspi.STATE_FOCUSED), what="the search field focused")
        s.type_text("BEACH")
        s.key("Return")
        s.wait_for(showing(["Projects", "media", "photos"], TREE["media"]["photos"]), what="the found file's folder")
        s.wait_for(lambda: row("beach.jpg") is not None, what="beach.jpg in the list")
        assert not any(s.has(r, pyatspi.STATE_CHECKED) for r in rows()), "the search ticked a row"
        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"]), what="Delete")
        assert not s.has(delete, pyatspi.STATE_ENABLED), "Delete is on after a search"
        assert os.path.exists(s.home("Projects", "media", "photos", "beach.jpg"))
        assert os.path.exists(late)
    print("disk: folder typed into the dialog, two levels down by arrows and Enter, Backspace up, breadcrumb back to the top; "
          "a file ticked by Toggle in the list (ticked on the map too) and deleted, the map updated without measuring again; "
          "a name found by the search, shown in its folder and ticked nowhere")


if __name__ == "__main__":
    velarin_a11y.run(main)
