#!/usr/bin/python3
"""Startup items in the real window, on a sandbox Linux machine with a stand-in systemctl:
    startup_test.py VELARIN_BINARY SOURCE_DIR
The user opens the optimizer and finds each startup item's switch by its name. A user systemd unit is
switched off and on again by a screen reader's press, a system-wide autostart entry by Space with the
keyboard on it: each time the change is on disk (the unit's state in systemctl, the user's copy of the
entry that hides it) and the switch reads the new state, and the keyboard stays on the switch."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velarin_a11y  # noqa: E402

UNIT = "velarin-sync.service"
ENTRY_FILE = "backup-agent.desktop"
ENTRY_NAME = "Backup Agent"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    app, source = sys.argv[1], sys.argv[2]
    texts = velarin_a11y.translations(source, "en")

    def prepare(session):
        sysroot = session.env["VELARIN_SYSROOT"]
        os.makedirs(os.path.join(sysroot, "usr", "bin"))
        shutil.copy(os.path.join(source, "tests", "fakes", "systemctl"), os.path.join(sysroot, "usr", "bin", "systemctl"))
        # The stand-in systemctl keeps the user's units in this file: "unit state preset".
        write(session.path("user.units"), f"{UNIT} enabled enabled\n")
        write(os.path.join(session.env["XDG_CONFIG_HOME"], "systemd", "user", UNIT), "[Service]\nExecStart=/usr/bin/true\n")
        write(os.path.join(sysroot, "etc", "xdg", "autostart", ENTRY_FILE),
              f"[Desktop Entry]\nType=Application\nName={ENTRY_NAME}\nExec=/usr/bin/backup-agent --tray\n")
        session.extra_env.update(VELARIN_PROFILE="linux", FAKE_SYSTEMCTL_USER_UNITS=session.path("user.units"),
                                 FAKE_LOG=session.path("fakes.log"))

    with velarin_a11y.Session(app, language="en", prepare=prepare) as s:
        import pyatspi
        user_copy = os.path.join(s.env["XDG_CONFIG_HOME"], "autostart", ENTRY_FILE)

        def unit_state():
            with open(s.path("user.units"), encoding="utf-8") as f:
                return {line.split()[0]: line.split()[1] for line in f if line.strip()}.get(UNIT)

        def entry_hidden():
            if not os.path.exists(user_copy):
                return False
            with open(user_copy, encoding="utf-8") as f:
                return "Hidden=true" in f.read().splitlines()

        def switch(name):
            return s.find(role=pyatspi.ROLE_CHECK_BOX, name=name)

        def reads(name, on):
            return lambda: switch(name) is not None and s.has(switch(name), pyatspi.STATE_CHECKED) == on

        s.press(s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name=texts["nav.optimize"]), what="the optimizer entry"))
        s.wait_for(reads(UNIT, True), what=f"the switch of {UNIT}, on")
        s.wait_for(reads(ENTRY_NAME, True), what=f"the switch of {ENTRY_NAME}, on")

        # The unit, by a screen reader's press: off, then on again.
        for on, state in ((False, "disabled"), (True, "enabled")):
            s.press(switch(UNIT))
            s.wait_for(lambda: unit_state() == state, what=f"{UNIT} {state} in systemctl")
            s.wait_for(reads(UNIT, on), what=f"the switch of {UNIT} reading {'on' if on else 'off'}")
        with open(s.path("fakes.log"), encoding="utf-8") as f:
            log = f.read()
        assert f"systemctl --user disable -- {UNIT}" in log and f"systemctl --user enable -- {UNIT}" in log, log

        # The system-wide entry, by keyboard: Tab to its switch, each step waiting for the focus.
        for _ in range(40):
            if s.has(switch(ENTRY_NAME), pyatspi.STATE_FOCUSED):
                break
            before = s.focused()
            s.key("Tab")
            try:
                s.wait_for(lambda: s.focused() != before, timeout=5, what="the focus to move on")
            except TimeoutError:
                pass
        s.wait_for(lambda: s.has(switch(ENTRY_NAME), pyatspi.STATE_FOCUSED), what=f"focus on the switch of {ENTRY_NAME}")
        for on in (False, True):
            s.key("space")
            s.wait_for(lambda: entry_hidden() != on, what=f"{ENTRY_NAME} turned {'on' if on else 'off'} on disk")
            s.wait_for(reads(ENTRY_NAME, on), what=f"the switch of {ENTRY_NAME} reading {'on' if on else 'off'}")
            s.wait_for(lambda: s.has(switch(ENTRY_NAME), pyatspi.STATE_FOCUSED), what="the keyboard still on the switch")
        assert not os.path.exists(user_copy), "turned on again, the user's hiding copy goes"
        assert unit_state() == "enabled"
    print("startup: a unit by a screen reader's press and an autostart entry by Space, off and on, on disk and on screen")


if __name__ == "__main__":
    velarin_a11y.run(main)
