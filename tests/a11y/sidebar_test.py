#!/usr/bin/python3
"""The sidebar in the real window, by keyboard and through the accessibility tree, in one language:
    sidebar_test.py VELARIN_BINARY SOURCE_DIR {en|fa}
Each section is a page tab named in the UI's language, inside a tab list; Tab reaches the first one,
arrows walk them, Enter opens one, and a screen reader's press opens another."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

SECTIONS = ["dashboard", "junk", "large", "duplicates", "apps", "optimize", "disk", "settings", "about"]


def main():
    app, source, language = sys.argv[1], sys.argv[2], sys.argv[3]
    texts = velarin_a11y.translations(source, language)
    with velarin_a11y.Session(app, language=language) as s:
        import pyatspi
        tab_list = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB_LIST), what="the section list")
        assert tab_list.name == texts["a11y.sections"], tab_list.name
        tabs = {section: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav." + section]) for section in SECTIONS}
        missing = [section for section, tab in tabs.items() if tab is None]
        assert not missing, f"no page tab named for {missing}"
        selected = [section for section, tab in tabs.items() if s.has(tab, pyatspi.STATE_SELECTED)]
        assert selected == ["dashboard"], selected
        for tab in tabs.values():
            assert s.has(tab, pyatspi.STATE_FOCUSABLE) and s.has(tab, pyatspi.STATE_SELECTABLE)

        # By keyboard: Tab lands on the first entry, Down walks on, Enter opens.
        s.key("Tab")
        s.wait_for(lambda: s.has(tabs["dashboard"], pyatspi.STATE_FOCUSED), what="focus on the dashboard entry")
        s.key("Down", "Down")
        s.wait_for(lambda: s.has(tabs["large"], pyatspi.STATE_FOCUSED), what="focus on the large-files entry")
        s.key("Return")
        s.wait_for(lambda: s.has(tabs["large"], pyatspi.STATE_SELECTED), what="the large-files section")
        assert not s.has(tabs["dashboard"], pyatspi.STATE_SELECTED)
        s.key("End")
        s.wait_for(lambda: s.has(tabs["about"], pyatspi.STATE_FOCUSED), what="focus on the last entry")

        # By name, as a screen reader: press the disk analyser's tab.
        s.press(tabs["disk"])
        s.wait_for(lambda: s.has(tabs["disk"], pyatspi.STATE_SELECTED), what="the disk section")
        titles = {texts["nav.disk"], texts["disk.title"]}
        s.wait_for(lambda: s.find(role=pyatspi.ROLE_LABEL, predicate=lambda e: e.name in titles),
                   what="the disk page's title")
    print(f"sidebar ({language}): roles, names, states, keyboard and press all as expected")


if __name__ == "__main__":
    velarin_a11y.run(main)
