#!/usr/bin/python3
"""The junk screen in the real window, as a user with a screen reader and a keyboard would use it:
    junk_test.py VELARIN_BINARY SOURCE_DIR
Scan, open the user caches, untick one item with the keyboard, clean, confirm: the ticked items are
gone from the disk, the unticked one stays, the toast says what was cleaned and the dashboard's total
freed went up."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402


def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"v" * size)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        # Three caches of the sandbox's home, largest first in the list.
        caches = {name: s.home(".cache", name, "blob") for name in ("app-one", "app-two", "keep-me")}
        for (name, path), size in zip(caches.items(), (40000, 30000, 20000)):
            write(path, size)

        junk_tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.junk"]), what="the junk entry")
        s.press(junk_tab)
        scan = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.scan"]), what="Scan")
        s.press(scan)

        title = texts["junk.cat.userCache"]
        header = s.wait_for(lambda: s.find(name=title, predicate=lambda e: e.getRole() != pyatspi.ROLE_LIST
                                           and e.getRole() != pyatspi.ROLE_TABLE and e.getRole() != pyatspi.ROLE_LIST_BOX),
                            timeout=60, what="the user caches category")
        s.press(header)
        listing = s.wait_for(lambda: s.find(name=title, predicate=lambda e: e.getRole() in (
            pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE)),
            what="the open category's list")

        def row(name):
            return s.find(root=listing, predicate=lambda e: e.name.startswith(name + ","))
        s.wait_for(lambda: row("keep-me") is not None, what="the keep-me row")
        assert s.has(row("keep-me"), pyatspi.STATE_CHECKED), "a preselected category starts ticked"

        # Into the list by keyboard, to the third row, and untick it.
        def focus_in_list():
            focused = s.focused()
            while focused is not None:
                if focused == listing:
                    return True
                focused = focused.parent
            return False
        # From the category's header, Tab moves on through its box into its list. Each step waits for the
        # focus to arrive before the next key, so a slow machine cannot make a key land early.
        s.press(header, "SetFocus")
        s.wait_for(lambda: s.has(header, pyatspi.STATE_FOCUSED), what="focus on the category's header")
        for _ in range(6):
            if focus_in_list():
                break
            before = s.focused()
            s.key("Tab")
            try:
                s.wait_for(lambda: s.focused() != before, timeout=5, what="the focus to move on")
            except TimeoutError:
                pass
        s.wait_for(focus_in_list, what="focus in the list")
        s.key("Home", "Down", "Down", "space")
        s.wait_for(lambda: not s.has(row("keep-me"), pyatspi.STATE_CHECKED), what="keep-me unticked")
        assert s.has(row("app-one"), pyatspi.STATE_CHECKED) and s.has(row("app-two"), pyatspi.STATE_CHECKED)

        clean_prefix = texts["junk.cleanSelected"].split("{size}")[0]
        clean = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON,
                                          predicate=lambda e: e.name.startswith(clean_prefix)), what="Clean")
        s.press(clean)
        dialog = s.wait_for(lambda: s.find(role=pyatspi.ROLE_DIALOG), what="the confirmation")
        delete = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PUSH_BUTTON, name=texts["common.delete"], root=dialog),
                            what="Delete in the confirmation")
        shown = s.record("object:state-changed:showing")
        s.press(delete)

        # The toast is heard as it shows: it stays only 3 s, which a walk of the tree can miss on a busy machine.
        done_suffix = texts["junk.done"].split("{size}")[1]
        s.wait_for(lambda: any(role == pyatspi.ROLE_NOTIFICATION and name and name.endswith(done_suffix)
                               and name != done_suffix for role, name, _ in shown),
                   timeout=30, what=f"the toast of the clean (heard: {shown})")
        s.wait_for(lambda: not os.path.exists(os.path.dirname(caches["app-one"]))
                   and not os.path.exists(os.path.dirname(caches["app-two"])), what="the ticked caches gone")
        assert os.path.exists(caches["keep-me"]), "the unticked cache must stay"

        # The dashboard counts what was freed.
        s.press(s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.dashboard"]))
        freed = s.wait_for(lambda: s.find(predicate=lambda e: e.name.startswith(texts["dashboard.totalFreed"])),
                           what="the dashboard's total freed")
        s.wait_for(lambda: not freed.name.rstrip().endswith(" 0 B") and any(c.isdigit() and c != "0" for c in freed.name),
                   what=f"a total freed above zero (shown: {freed.name!r})")
    print("junk: scan, untick by keyboard, clean, confirm, toast; only the ticked items were deleted")


if __name__ == "__main__":
    velarin_a11y.run(main)
