#!/usr/bin/python3
"""A tick in the disk analyser never outlives the folder it was made in, in the real window:
    disk_tick_test.py VELARIN_BINARY SOURCE_DIR
The user analyses a folder. A click on a row of the list beside the treemap selects it and ticks
nothing; a double click opens the folder. Inside it they tick a file (the screen reader's Toggle, as
the check box does) and Delete comes on. They go to another page and come back: the analyser shows the
top again, nothing is ticked, the bar says 0 selected, Delete is off, and pressing it or the Delete key
asks nothing and deletes nothing."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

TREE = {"inner": {"deep.bin": 300_000, "other.bin": 100_000}, "top.txt": 50_000}


def lay_out(folder, tree):
    for name, content in tree.items():
        path = os.path.join(folder, name)
        if isinstance(content, dict):
            os.makedirs(path)
            lay_out(path, content)
        else:
            with open(path, "wb") as f:
                f.write(b"d" * content)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")

    def prepare(session):
        os.makedirs(session.home("Projects"))
        lay_out(session.home("Projects"), TREE)

    with velarin_a11y.Session(app, language="en", prepare=prepare) as s:
        import pyatspi

        def click(element, twice=False):
            """A real click (or double click) of the mouse in the middle of `element`."""
            x, y, w, h = s.extents(element)
            subprocess.run(["xdotool", "mousemove", "--sync", str(int(x + w / 2)), str(int(y + h / 2)),
                            "click", "--repeat", "2" if twice else "1", "--delay", "80", "1"],
                           env=s.env, check=True, timeout=s.timeout)

        disk_tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.disk"]), what="the disk entry")
        s.press(disk_tab)
        s.choose_folder(texts["common.chooseFolder"], s.home("Projects"))
        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["disk.analyze"]), what="Analyze"))

        def listing(folder):
            return s.find(name=texts["disk.listName"].replace("{name}", folder))

        def rows(folder):
            return s.find_all(root=listing(folder), predicate=lambda e: ", " in (e.name or "")
                              and e.getRole() != pyatspi.ROLE_LIST_ITEM)

        def row(folder, name):
            return next((r for r in rows(folder) if r.name.startswith(name + ", ")), None)

        def current(folder):
            """The name of the list's current row, as the keyboard's focus marks it."""
            return next((r.name.split(",")[0] for r in rows(folder) if s.has(r, pyatspi.STATE_FOCUSED)), None)

        def ticked(folder):
            return [r.name.split(",")[0] for r in rows(folder) if s.has(r, pyatspi.STATE_CHECKED)]

        s.wait_for(lambda: listing("Projects") is not None and row("Projects", "inner") is not None, timeout=60,
                   what="the list of the analysed folder")

        # One click selects the row: no tick, the folder stays closed.
        click(row("Projects", "inner"))
        s.wait_for(lambda: current("Projects") == "inner", what="the clicked row selected")
        assert ticked("Projects") == [], f"a click ticked {ticked('Projects')}"
        assert listing("inner") is None, "a single click opened the folder"
        # A double click opens it.
        click(row("Projects", "inner"), twice=True)
        s.wait_for(lambda: listing("inner") is not None and row("inner", "deep.bin") is not None, what="inner opened")
        assert ticked("inner") == [], f"the double click ticked {ticked('inner')}"

        s.press(row("inner", "deep.bin"), "Toggle")
        s.wait_for(lambda: ticked("inner") == ["deep.bin"], what="deep.bin ticked")
        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"]), what="Delete")
        s.wait_for(lambda: s.has(delete, pyatspi.STATE_ENABLED), what="Delete on with a tick in sight")

        # Another page, and back: the analyser starts at the top of the same analysis.
        s.press(s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.large"]))
        s.wait_for(lambda: listing("Projects") is None and listing("inner") is None, what="the large-files page")
        s.press(s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.disk"]))
        s.wait_for(lambda: listing("Projects") is not None and row("Projects", "inner") is not None,
                   what="the analyser back at the top")

        none = texts["common.selected"].replace("{count}", "0").split("{size}")[0]
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: (e.name or "").startswith(none)) is not None,
                   what="the bar saying 0 selected")
        assert ticked("Projects") == [], f"ticked at the top: {ticked('Projects')}"
        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"]), what="Delete")
        assert not s.has(delete, pyatspi.STATE_ENABLED), "Delete is on with nothing ticked in sight"

        heard = s.record("object:state-changed:showing")
        click(delete)  # with the mouse, as a user would try it
        # The Delete key, then Up: keys are handled in turn, so once Up has moved the list's current row a
        # confirmation opened by either would be showing (and would have taken the Up).
        click(row("Projects", "top.txt"))
        s.wait_for(lambda: current("Projects") == "top.txt", what="top.txt the current row")
        s.key("Delete", "Up")
        s.wait_for(lambda: current("Projects") == "inner", what="Up to move past the Delete key")
        assert s.find(role=pyatspi.ROLE_DIALOG) is None, "a confirmation opened with nothing ticked in sight"
        assert not any(role == pyatspi.ROLE_DIALOG for role, _, _ in heard), "a confirmation showed"
        assert ticked("Projects") == [], f"ticked at the top: {ticked('Projects')}"
        for path in ("inner/deep.bin", "inner/other.bin", "top.txt"):
            assert os.path.exists(s.home("Projects", path)), f"{path} was deleted"
    print("disk ticks: a click selects a row and ticks nothing, a double click opens the folder; a file ticked inside "
          "it is unticked once the page is left and shown again at the top: 0 selected, Delete off, nothing deleted")


if __name__ == "__main__":
    velarin_a11y.run(main)
