#!/usr/bin/python3
"""Changing the language in the real window, without a restart:
    language_test.py VELARIN_BINARY SOURCE_DIR
The user starts in English, opens Settings and chooses Persian with the keyboard: the whole frame
turns to Persian and mirrors (the section list now names its entries in Persian and stands at the
window's right edge, the settings page speaks Persian), and the keyboard stays on the choice. A screen
reader's press on English brings everything back."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

SECTIONS = ["dashboard", "junk", "large", "duplicates", "apps", "optimize", "disk", "settings", "about"]
# The settings page's headings, which a screen reader reads as the names of its groups.
GROUPS = ["settings.language", "settings.appearance", "settings.deletion", "settings.largeMin"]


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = {language: velarin_a11y.translations(source, language) for language in ("en", "fa")}
    with velarin_a11y.Session(app, language="en") as s:
        import pyatspi
        pid = s.process.pid

        def choice(language, key):
            return s.find(role=pyatspi.ROLE_RADIO_BUTTON, name=texts[language][key])

        def frame_in(language):
            """The frame reads `language` everywhere: the sidebar, the settings page and its language choice,
            and its sidebar stands at the edge where that language starts."""
            t = texts[language]
            tab_list = s.find(role=pyatspi.ROLE_PAGE_TAB_LIST)
            if tab_list is None or tab_list.name != t["a11y.sections"]:
                return False
            tabs = [s.find(role=pyatspi.ROLE_PAGE_TAB, name=t["nav." + section]) for section in SECTIONS]
            if None in tabs or not s.has(tabs[SECTIONS.index("settings")], pyatspi.STATE_SELECTED):
                return False
            if s.find(role=pyatspi.ROLE_LABEL, name=t["settings.title"]) is None:
                return False
            if any(s.find(name=t[key], predicate=lambda e: e.getRole() != pyatspi.ROLE_LABEL) is None for key in GROUPS):
                return False
            chosen = choice(language, "settings.persian" if language == "fa" else "settings.english")
            if chosen is None or not s.has(chosen, pyatspi.STATE_CHECKED):
                return False
            wx, _, ww, _ = s.extents(s.window)
            sx, _, sw, _ = s.extents(tab_list)
            at_right = sx - wx > ww / 2 and wx + ww - (sx + sw) < ww / 8
            at_left = sx - wx < ww / 8 and sx + sw - wx < ww / 2
            return at_right if language == "fa" else at_left

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["en"]["nav.settings"]),
                           what="the settings entry"))
        s.wait_for(lambda: frame_in("en"), what="the settings page in English, the sidebar at the left")

        # Persian by keyboard: Tab to its choice, each step waiting for the focus, then Space.
        persian = choice("en", "settings.persian")
        for _ in range(40):
            if s.has(persian, pyatspi.STATE_FOCUSED):
                break
            before = s.focused()
            s.key("Tab")
            try:
                s.wait_for(lambda: s.focused() != before, timeout=5, what="the focus to move on")
            except TimeoutError:
                pass
        s.wait_for(lambda: s.has(persian, pyatspi.STATE_FOCUSED), what="focus on the Persian choice")
        s.key("space")
        s.wait_for(lambda: frame_in("fa"), what="the frame in Persian, mirrored")
        assert s.process.poll() is None and s.process.pid == pid, "the language changes without a restart"
        # The keyboard is still on the choice, now in the new frame.
        s.wait_for(lambda: s.has(choice("fa", "settings.persian"), pyatspi.STATE_FOCUSED), what="focus on the Persian choice again")

        # Back to English by a screen reader's press.
        s.press(choice("fa", "settings.english"))
        s.wait_for(lambda: frame_in("en"), what="the frame in English again, the sidebar at the left")
        s.wait_for(lambda: s.has(choice("en", "settings.english"), pyatspi.STATE_FOCUSED), what="focus on the English choice")
        assert s.process.poll() is None
    print("language: English to Persian by keyboard and back by press; names, page and direction follow at once")


if __name__ == "__main__":
    velarin_a11y.run(main)
