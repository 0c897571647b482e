"""Drives the built velarin through its accessibility tree (AT-SPI), as a screen-reader user would.

A Session starts, each of its own and torn down in reverse order:
  - a sandbox machine under /tmp: HOME, TMPDIR, VELARIN_SYSROOT, the settings and runtime folders;
  - a virtual X display (Xvfb) with a window manager (openbox), running before the app as on a desktop,
    so that windows get the keyboard;
  - a D-Bus session bus, and on it the accessibility bus (at-spi-bus-launcher, which starts the
    registry);
  - velarin itself, with Qt's AT-SPI bridge switched on.

Then find() and wait_for() walk the tree, key() types on the real keyboard (XTEST), and press() runs
an element's action as a screen reader does.

    with Session(app, language="fa") as s:
        tab = s.wait_for(lambda: s.find(role=pyatspi.ROLE_PAGE_TAB, name="..."))
        s.key("Tab")

When a part of the stack is missing the session raises Unavailable; a test turns that into a skip
(exit code SKIP) with the reason. scripts/setup installs every part, so CI never skips.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE


class Unavailable(Exception):
    """A component the harness needs is not installed or does not start."""


def _which(name, *extra_dirs):
    for folder in extra_dirs:
        candidate = os.path.join(folder, name)
        if os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which(name)
    if not found:
        raise Unavailable(f"{name} is not installed (scripts/setup installs it)")
    return found


def wait_until(predicate, timeout=15.0, interval=0.1, what="condition"):
    """Polls predicate until it returns something true; returns that, or raises TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while the app works: try again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Session:
    """One velarin under test on its own display, buses and sandbox; use as a context manager."""

    def __init__(self, app, language="en", timeout=20.0, extra_env=None, prepare=None):
        """prepare(session), when given, runs once the sandbox exists and before velarin starts: it lays
        out the machine the app finds at start and may add to session.extra_env (paths into the sandbox)."""
        self.app = os.path.abspath(app)
        self.language = language
        self.timeout = timeout
        self.extra_env = dict(extra_env or {})
        self.prepare = prepare
        self._processes = []  # started by us, stopped in reverse order
        self.sandbox = None
        self.env = None
        self.accessible_app = None
        self._listening = False
        self._activation_seen = "nothing tried"
        self._wm_seen = "nothing asked"

    # --- set-up and tear-down

    def __enter__(self):
        # Only looked for here: pyatspi binds to the accessibility bus of the environment it is first
        # imported in, which must be this session's. One session per process, for the same reason.
        import importlib.util
        if importlib.util.find_spec("pyatspi") is None:
            raise Unavailable("python3-pyatspi is not installed (scripts/setup installs it)")
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self._processes.append(process)
        return process

    def _start(self):
        xvfb = _which("Xvfb")
        dbus = _which("dbus-daemon")
        launcher = _which("at-spi-bus-launcher", "/usr/libexec", "/usr/lib/at-spi2-core")
        openbox = _which("openbox")
        _which("xdotool")
        _which("xprop")
        if not os.access(self.app, os.X_OK):
            raise FileNotFoundError(f"no program at {self.app}: build first")

        self.sandbox = tempfile.mkdtemp(prefix="velarin-a11y-", dir="/tmp")
        folders = {name: os.path.join(self.sandbox, name) for name in ("home", "tmp", "sysroot", "config", "runtime")}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700)
        env = {key: os.environ[key] for key in ("PATH", "LD_LIBRARY_PATH") if key in os.environ}
        env.update({
            "HOME": folders["home"], "TMPDIR": folders["tmp"], "VELARIN_SYSROOT": folders["sysroot"],
            "XDG_CONFIG_HOME": folders["config"], "XDG_RUNTIME_DIR": folders["runtime"],
            "LANG": "fa_IR.UTF-8" if self.language == "fa" else "en_US.UTF-8",
            # Nothing answers on port 9: the update check fails at once and shows nothing.
            "VELARIN_UPDATE_ORIGIN": "http://127.0.0.1:9",
        })
        self.env = env

        self._start_display(xvfb, openbox)

        bus = self._spawn([dbus, "--session", "--nofork", "--nopidfile", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start a session bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address  # pyatspi, in this process, reads the same bus

        self._spawn([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._a11y_bus_ready, timeout=self.timeout, what="the accessibility bus")
        # As on a desktop, the window manager runs before the app: a window mapped while openbox was still
        # starting could stay unmapped, never the active one.
        try:
            wait_until(self._window_manager_ready, timeout=self.timeout, what="the window manager")
        except TimeoutError as timeout:
            raise TimeoutError(f"{timeout} (display {env['DISPLAY']}, last answer: {self._wm_seen})") from None

        if self.prepare is not None:
            self.prepare(self)
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       **self.extra_env)
        self.process = subprocess.Popen([self.app], env=app_env, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self._processes.append(self.process)
        import pyatspi
        self.accessible_app = wait_until(self._find_app, timeout=self.timeout, what="velarin in the accessibility tree")
        self.window = wait_until(lambda: self.find(role=pyatspi.ROLE_FRAME, root=self.accessible_app),
                                 timeout=self.timeout, what="the main window")
        try:
            wait_until(self._activate, timeout=self.timeout, what="the window to be active")
        except TimeoutError as timeout:
            raise TimeoutError(f"{timeout} ({self._why_not_active()})") from None

    def _activate(self):
        """Gives the window the keyboard, as clicking it would; true once it is the active one."""
        import pyatspi
        if self.window.getState().contains(pyatspi.STATE_ACTIVE):
            return True
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], env=self.env,
                               capture_output=True, text=True, timeout=5)
        answers = []
        for window in found.stdout.split():
            done = subprocess.run(["xdotool", "windowactivate", window], env=self.env, capture_output=True, text=True,
                                  timeout=5)
            answers.append(f"{window}: {done.returncode} {done.stderr.strip()[:200]}")
        self._activation_seen = f"shown windows {found.stdout.split()}, windowactivate {answers}"
        time.sleep(0.2)
        return self.window.getState().contains(pyatspi.STATE_ACTIVE)

    def _why_not_active(self):
        """What the display says when the window did not become active: for the error."""
        active = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=self.env, capture_output=True, text=True,
                                timeout=5)
        alive = [os.path.basename(p.args[0]) for p in self._processes if p.poll() is None]
        return f"display {self.env['DISPLAY']}: {self._activation_seen}; {active.stdout.strip()}; running {alive}"

    def _start_display(self, xvfb, openbox):
        """A display of its own with its window manager. On a busy shared machine the manager now and then
        cannot open a display that Xvfb has just announced (other sessions come and go on the numbers
        around it): then the display is started again."""
        said = ""
        for _ in range(3):
            read_end, write_end = os.pipe()
            server = self._spawn([xvfb, "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                                  # -noreset: a server that resets when its last client leaves (the
                                  # accessibility launcher, just after naming its bus) drops a manager connecting then.
                                  "-noreset"],
                                 pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as pipe:
                display = pipe.readline().strip()
            if not display:
                raise RuntimeError("Xvfb did not start")
            self.env["DISPLAY"] = ":" + display
            os.environ["DISPLAY"] = self.env["DISPLAY"]
            log_path = os.path.join(self.sandbox, "openbox.log")
            with open(log_path, "w") as log:
                manager = self._spawn([openbox], stdout=log, stderr=subprocess.STDOUT)
            # A window mapped while the window manager is still starting may never be managed, and then
            # never gets the keyboard: velarin starts once the manager has announced itself.
            try:
                wait_until(lambda: manager.poll() is not None or self._window_manager_ready(), timeout=self.timeout,
                           what="the window manager")
            except TimeoutError:
                pass
            if manager.poll() is None and self._window_manager_ready():
                return
            with open(log_path) as log:
                said = log.read()[-2000:]
            for process in (manager, server):
                self._stop(process)
        raise RuntimeError(f"the window manager did not start on three displays; openbox said {said!r}")

    def _stop(self, process):
        """Stops one process this session started, and forgets it."""
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=5)
        self._processes.remove(process)

    def _window_manager_ready(self):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                                text=True, timeout=5)
        self._wm_seen = f"{result.returncode} {result.stdout.strip()!r} {result.stderr.strip()[:200]!r}"
        return result.returncode == 0 and "window id" in result.stdout

    def _a11y_bus_ready(self):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True, timeout=5)
        return result.returncode == 0

    def _find_app(self):
        import pyatspi
        if self.process.poll() is not None:
            raise RuntimeError(f"velarin exited with {self.process.returncode}: {self.process.stderr.read()[-2000:]}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is None:
                continue
            try:
                if candidate.get_process_id() == self.process.pid:
                    return candidate
            except Exception:
                continue
        return None

    def close(self):
        """Stops what the session started (each by its own process group) and removes the sandbox."""
        for process in reversed(self._processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self._processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=5)
        self._processes.clear()
        # Only the folder this session made (rmtree removes links as links, never what they point to).
        if self.sandbox and os.path.dirname(self.sandbox) == "/tmp" \
                and os.path.basename(self.sandbox).startswith("velarin-a11y-"):
            shutil.rmtree(self.sandbox, ignore_errors=True)
        self.sandbox = None

    def home(self, *parts):
        """A path inside the sandbox's home folder (where a scenario lays out the files it deletes)."""
        return os.path.join(self.env["HOME"], *parts)

    def path(self, *parts):
        """A path inside the sandbox (outside its home), for the files the fakes keep their state in."""
        return os.path.join(self.sandbox, *parts)

    # --- the tree

    def find(self, role=None, name=None, root=None, predicate=None):
        """The first element, depth first, with this role and name (either may be None), or None."""
        for element in self.find_all(role, name, root, predicate):
            return element
        return None

    def find_all(self, role=None, name=None, root=None, predicate=None):
        from gi.repository import GLib
        stack = [root or self.accessible_app]
        while stack:
            element = stack.pop()
            if element is None:
                continue
            try:
                matches = (role is None or element.getRole() == role) and (name is None or element.name == name) \
                    and (predicate is None or predicate(element))
                children = [element.getChildAtIndex(i) for i in range(element.childCount)]
            except GLib.GError:  # gone while we walked: the app rebuilds views as it works (memory figures)
                continue
            if matches:
                yield element
            stack.extend(reversed(children))

    def focused(self):
        """The element that has the keyboard focus."""
        import pyatspi
        return self.find(predicate=lambda e: e.getState().contains(pyatspi.STATE_FOCUSED)
                         and e.getRole() != pyatspi.ROLE_FRAME)

    def wait_for(self, predicate, timeout=None, what="condition"):
        return wait_until(lambda: self._deliver() or predicate(), timeout=timeout or self.timeout, what=what)

    # --- events, as a screen reader hears them

    def record(self, event_type="object:state-changed:showing"):
        """Starts recording the app's events of this type; returns the list that gets (role, name,
        detail1) for each, as wait_for delivers them. A screen reader learns of a toast from its showing
        event: so does a test, which a walk of the tree could miss in the toast's 3 seconds on a busy
        machine. Recording before an action also tells what never appeared (no dialog, say)."""
        import pyatspi
        heard = []

        def on_event(event):
            try:
                heard.append((event.source.getRole(), event.source.name, event.detail1))
            except Exception:  # already gone
                heard.append((None, None, event.detail1))
        pyatspi.Registry.registerEventListener(on_event, event_type)
        self._listening = True
        return heard

    def _deliver(self):
        """Runs the callbacks of the events that arrived (pyatspi queues them on GLib's main context)."""
        if self._listening:
            from gi.repository import GLib
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass

    @staticmethod
    def has(element, state):
        return element.getState().contains(state)

    def focus_within(self, container):
        """True when the keyboard focus is on the container or on something inside it."""
        focused = self.focused()
        while focused is not None:
            if focused == container:
                return True
            focused = focused.parent
        return False

    def tab_into(self, container, start, max_tabs=8):
        """Gives the focus to `start` (a screen reader's SetFocus), then presses Tab until the focus is
        inside `container`. Each Tab waits for the focus to move first, so no key lands early."""
        import pyatspi
        self.press(start, "SetFocus")
        self.wait_for(lambda: self.has(start, pyatspi.STATE_FOCUSED), what=f"focus on {start.name!r}")
        for _ in range(max_tabs):
            if self.focus_within(container):
                return
            before = self.focused()
            self.key("Tab")
            try:
                self.wait_for(lambda: self.focused() != before, timeout=5, what="the focus to move on")
            except TimeoutError:
                pass
        self.wait_for(lambda: self.focus_within(container), what=f"focus in {container.name!r}")

    def current_row(self, listing):
        """The index of the list's current row (the one the keyboard is on), or None."""
        import pyatspi
        for i in range(listing.childCount):
            if self.has(listing.getChildAtIndex(i), pyatspi.STATE_FOCUSED):
                return i
        return None

    def move_to_row(self, listing, index):
        """Moves the list's current row to `index` with Up and Down, one key at a time, each waiting for
        the current row to change before the next."""
        self.wait_for(lambda: self.current_row(listing) is not None, what="a current row")
        while True:
            at = self.current_row(listing)
            if at == index:
                return
            self.key("Down" if at < index else "Up")
            self.wait_for(lambda: self.current_row(listing) not in (None, at), timeout=5,
                          what=f"the current row to move from {at} towards {index}")

    # --- acting

    def choose_folder(self, button_name, path):
        """Presses the folder control named `button_name` and types `path` into the folder dialog, as a user
        who knows where the folder is."""
        import pyatspi
        self.press(self.wait_for(lambda: self.find(role=pyatspi.ROLE_PUSH_BUTTON, name=button_name),
                                 what="the folder control"))
        dialog = self.wait_for(lambda: self.find(role=pyatspi.ROLE_DIALOG), what="the folder dialog")
        field = self.wait_for(lambda: self.find(root=dialog, predicate=lambda e: e.getRole() == pyatspi.ROLE_TEXT
                                                and self.has(e, pyatspi.STATE_FOCUSED)), what="the dialog's name field")
        self.type_text(path)
        self.wait_for(lambda: field.queryText().getText(0, -1) == path, what="the typed path")
        self.key("Return")
        self.wait_for(lambda: self.find(role=pyatspi.ROLE_DIALOG) is None, what="the folder dialog to close")

    def key(self, *keys):
        """Types keys (X key names: Tab, shift+Tab, Down, Return, space) on the real keyboard."""
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], env=self.env, check=True, timeout=self.timeout)

    def type_text(self, text):
        """Types text on the real keyboard, as into a focused text field."""
        subprocess.run(["xdotool", "type", "--delay", "40", "--", text], env=self.env, check=True, timeout=self.timeout)

    @staticmethod
    def extents(element):
        """Where an element is on the screen: (x, y, width, height)."""
        import pyatspi
        box = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    @staticmethod
    def press(element, action=None):
        """Runs the element's action (its first one when not named) as a screen reader does."""
        actions = element.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        index = names.index(action) if action else 0
        return actions.doAction(index)


def translations(source_dir, language):
    """The texts of a language by dotted key, as the app loads them."""
    import json
    with open(os.path.join(source_dir, "assets", "translations", f"{language}.json"), encoding="utf-8") as f:
        tree = json.load(f)
    flat = {}

    def walk(node, prefix):
        for key, value in node.items():
            if isinstance(value, dict):
                walk(value, prefix + key + ".")
            else:
                flat[prefix + key] = value
    walk(tree, "")
    return flat


def counted(texts, key, count):
    """An English text counted in plural forms ("KEY.one", "KEY.other"), with {count} filled as the app
    fills it (digits grouped by threes)."""
    form = key + (".one" if count == 1 else ".other")
    return texts.get(form, texts.get(key + ".other", texts.get(key, key))).replace("{count}", f"{count:,}")


def run(main):
    """Runs a test's main(); a missing component becomes a skip with its reason."""
    try:
        main()
    except Unavailable as reason:
        print(f"SKIP: {reason}", file=sys.stderr)
        sys.exit(SKIP)
