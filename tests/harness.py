"""Runs the real widget on a virtual X server of its own and drives it as a user would."""

import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from processes import terminate
from tables import ELEMENTS, PALETTE

BINARY = os.environ.get("HALVORA_BIN", "")
NOTICE_TITLE = "عذرا"


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def assert_stays(predicate, seconds, what="condition", interval=0.05):
    """Fails as soon as predicate() stops holding within the next `seconds`: for a check that
    something does not happen, which no wait can see."""
    deadline = time.monotonic() + seconds
    while True:
        if not predicate():
            raise AssertionError(f"{what} stopped holding")
        if time.monotonic() > deadline:
            return
        time.sleep(interval)


class Display:
    """An Xvfb on a display number it picks itself, optionally with a window manager.

    With several screens ("WxH" each, side by side from the left) the display is a nested
    Xephyr on a private Xvfb, one RandR monitor a screen: Xvfb's own Xinerama puts every screen
    at the same origin, and Qt reads monitors only from RandR."""

    def __init__(self, window_manager=False, size="1280x800x24", screens=None,
                 manager_config=None):
        self.host = None
        if screens and len(screens) > 1:
            sizes = [tuple(int(n) for n in screen.split("x")[:2]) for screen in screens]
            width, height = sum(w for w, _ in sizes), max(h for _, h in sizes)
            self.host = Display(size=f"{width}x{height}x24")
            self.server, number = self._start(
                ["Xephyr", "-screen", f"{width}x{height}", "-nolisten", "tcp", "-noreset"],
                self.host.env())
        else:
            size = f"{screens[0]}x24" if screens else size
            self.server, number = self._start(
                ["Xvfb", "-screen", "0", size, "-nolisten", "tcp", "-noreset"], None)
        self.name = f":{number}"
        if self.host:
            left = 0
            for index, (w, h) in enumerate(sizes):
                # the first takes Xephyr's one output, so that no monitor spans them all
                self.run("xrandr", "--setmonitor", f"S{index}", f"{w}/{w // 4}x{h}/{h // 4}"
                         f"+{left}+0", "none" if index else "default", check=True)
                left += w
        self.manager = None
        self.manager_name = None
        self._manager_folder = None
        self._manager_bus = None
        if window_manager:
            self.manager_name = "openbox" if window_manager is True else window_manager
            self._manager_config = manager_config
            try:
                self.start_manager()
            except BaseException:
                # nobody holds this display yet to stop it
                self.stop()
                raise

    def start_manager(self):
        """Starts the display's window manager and waits until it manages windows."""
        manager = WINDOW_MANAGERS[self.manager_name]
        env = self.env()
        if manager.needs_bus:
            # a home and a session bus of its own: its settings daemons start there and end
            # with the bus
            if not self._manager_folder:
                self._manager_folder = Path(tempfile.mkdtemp(prefix="halvora-wm-"))
                for name, text in manager.files.items():
                    path = self._manager_folder / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                self._manager_bus, address = _start_bus(self._manager_folder, self.env())
                self._bus_address = address
            env.update(HOME=str(self._manager_folder),
                       XDG_CONFIG_HOME=str(self._manager_folder / "config"),
                       XDG_CACHE_HOME=str(self._manager_folder / "cache"),
                       DBUS_SESSION_BUS_ADDRESS=self._bus_address, **manager.env)
        command = list(manager.command)
        if self._manager_config:
            command += ["--config-file", str(self._manager_config)]
        self.manager = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for(lambda: self.manager.poll() is not None or manager.ready(self), timeout=60,
                 what=self.manager_name)
        if self.manager.poll() is not None:
            raise AssertionError(f"{self.manager_name} ended with status "
                                 f"{self.manager.returncode}")

    def stop_manager(self):
        """Ends the window manager, as a crash would, for another to start on the display."""
        terminate(self.manager)
        self.manager = None
        # what it left on the root would tell that the next one is ready before it is
        for name in READINESS_PROPERTIES:
            self.run("xprop", "-root", "-remove", name)

    def root_property(self, name):
        return self.run("xprop", "-root", name)

    @staticmethod
    def _start(command, env):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(command + ["-displayfd", str(write_end)], env=env,
                                  pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            server.kill()
            raise RuntimeError(f"{command[0]} did not start")
        return server, number

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def run(self, *command, check=False):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                                timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{command} failed: {result.stderr}")
        return result.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args, check=True)

    def move_pointer(self, x, y):
        # "mousemove --sync" waits for a motion that never comes when the pointer is there
        # already.
        here = self.run("xdotool", "getmouselocation", "--shell")
        if f"X={x}\n" not in here or f"Y={y}\n" not in here:
            self.xdotool("mousemove", "--sync", str(x), str(y))
        # A tooltip shows beside the pointer once it rests on a caption, and lingers a moment
        # after it leaves; until it goes, a press here lands on the tooltip, not under it.
        wait_for(lambda: not self._tooltip_under_pointer(), timeout=15,
                 what=f"the tooltip under the pointer at {x},{y} to go")

    def drag_to(self, x, y, arrived, what, timeout=10):
        """Moves the pointer, with a button held, to x, y and waits until arrived() holds.

        A window manager's own move follows from the first motion after it has taken the
        pointer, which a loaded machine may give it only after this one: while the window has
        not arrived the pointer steps a pixel aside and back, as a hand on a mouse does."""
        self.move_pointer(x, y)

        def followed():
            if arrived():
                return True
            self.xdotool("mousemove", "--sync", str(x + 1), str(y))
            self.xdotool("mousemove", "--sync", str(x), str(y))
            return arrived()
        wait_for(followed, timeout=timeout, what=what)

    def _tooltip_under_pointer(self):
        here = self.run("xdotool", "getmouselocation", "--shell")
        window = re.search(r"WINDOW=(\d+)", here)
        return bool(window) and "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.run(
            "xprop", "-id", window.group(1), "_NET_WM_WINDOW_TYPE")

    def stop(self):
        for process in (self.manager, self._manager_bus, self.server):
            terminate(process)
        if self._manager_folder:
            shutil.rmtree(self._manager_folder, ignore_errors=True)
        if self.host:
            self.host.stop()


def _start_bus(folder, env):
    """A session bus of its own: the process and its address."""
    read_end, write_end = os.pipe()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                            f"--print-address={write_end}"], env=dict(env, HOME=str(folder)),
                           pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        address = pipe.readline().strip()
    if not address:
        terminate(bus)
        raise RuntimeError("dbus-daemon did not start")
    return bus, address


def _names_itself_and_lays_out(display, *more):
    """Whether the window manager has named itself on the root, counted its workspaces and set
    whatever more it sets last before it manages windows."""
    return all(f"{name}(" in display.root_property(name) for name in
               ("_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS") + more)


READINESS_PROPERTIES = ("_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS", "_NET_WORKAREA",
                        "_NET_DESKTOP_NAMES", "_OB_THEME")


class WindowManager:
    """How a window manager is started on a bare X display and known to be ready."""

    def __init__(self, command, ready, needs_bus=False, env=None, files=None):
        self.command, self.ready, self.needs_bus = command, ready, needs_bus
        self.env, self.files = env or {}, files or {}

    def installed(self):
        return bool(shutil.which(self.command[0])) and \
            (not self.needs_bus or bool(shutil.which("dbus-daemon")))


# The window managers of the desktops that users have, as the real-window tests start them.
WINDOW_MANAGERS = {
    # openbox names itself early, and only later lays out its desktop and loads its theme (the
    # last it does before it manages windows): a window mapped in between was seen left unmapped
    "openbox": WindowManager(["openbox", "--sm-disable"],
                             lambda d: _names_itself_and_lays_out(d, "_NET_WORKAREA", "_OB_THEME")),
    # XFCE's: without its compositor, which wants a GL driver. It reads its settings from
    # xfconfd, which its bus starts; the defaults give four workspaces
    "xfwm4": WindowManager(["xfwm4", "--compositor=off", "--sm-client-disable"],
                           lambda d: _names_itself_and_lays_out(d, "_NET_WORKAREA"),
                           needs_bus=True),
    # KDE's on X11, without compositing (no GL driver) and with four workspaces; it sets no
    # work area
    "kwin_x11": WindowManager(["kwin_x11"],
                              lambda d: _names_itself_and_lays_out(d, "_NET_DESKTOP_NAMES") and
                              "= 4" in d.root_property("_NET_NUMBER_OF_DESKTOPS"),
                              needs_bus=True, env={"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb"},
                              files={"config/kwinrc": "[Desktops]\nNumber=4\nRows=1\n"}),
    # GNOME's mutter as an X11 window manager
    "mutter": WindowManager(["mutter", "--x11", "--sm-disable"],
                            lambda d: _names_itself_and_lays_out(d, "_NET_WORKAREA"),
                            needs_bus=True),
}


def skip_unless_installed(name):
    """Skips a test case whose window manager is not installed, with its name."""
    return unittest.skipUnless(WINDOW_MANAGERS[name].installed(), f"{name} is not installed")


def under_each_window_manager(cases, base, into, names=tuple(WINDOW_MANAGERS)):
    """Makes, in the module namespace into, one test case of cases on base for each window
    manager named: CasesUnderXfwm4 and so on."""
    for name in names:
        title = "".join(part.capitalize() for part in name.split("_"))
        case = type(f"{cases.__name__}Under{title}", (cases, base),
                    {"window_manager": name, "__module__": into["__name__"]})
        into[case.__name__] = skip_unless_installed(name)(case)


def another_program(test):
    """Starts a small program of another kind on the test's display, ended with the test, and
    returns its window (as xdotool names it) once it is shown: the program that has the
    keyboard meanwhile."""
    program = subprocess.Popen(["xmessage", "-name", "halvora-test-other", "another program"],
                               env=test.display.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    test.addCleanup(terminate, program)
    return wait_for(lambda: test.display.run("xdotool", "search", "--onlyvisible", "--classname",
                                             "halvora-test-other").split(),
                    timeout=15, what="the other program's window")[-1]


class ProgramDisplay:
    """A display whose programs get extra variables, or lose some, in their environment."""

    def __init__(self, display, drop=(), **extra):
        self._display, self._drop, self._extra = display, drop, extra

    def env(self, **more):
        env = self._display.env(**{**self._extra, **more})
        for name in self._drop:
            env.pop(name, None)
        return env

    def __getattr__(self, name):
        return getattr(self._display, name)


class Widget:
    """One copy of the program, with its own settings and runtime folders unless given.

    prefix goes before the program on its command line (a sandbox, say); close_stderr starts it
    with standard error closed, as "halvora 2>&-" does; env adds to its environment (None
    removes a variable); cwd and program replace its folder and the program itself; args go
    after it."""

    def __init__(self, display, home, prefix=(), close_stderr=False, env=None, cwd=None,
                 program=None, args=()):
        self.display = display
        self.home = home
        self.log = tempfile.TemporaryFile()
        self._final_output = ""
        environment = display.env(XDG_CONFIG_HOME=str(home.config),
                                  XDG_RUNTIME_DIR=str(home.runtime), TMPDIR=str(home.temp),
                                  XDG_CACHE_HOME=str(home.cache), HOME=str(home.home_folder))
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        command = [program or BINARY]
        if home.unprivileged:
            # The other user may not enter the checkout (a private clone, a CI runner's
            # folder): the program and what the sanitizers read at start are copied for it.
            command = [home.readable_copy(command[0])]
            environment = home.readable_sanitizer_options(environment)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       "--"] + command
            cwd = cwd or str(home.root)
        self.process = subprocess.Popen(
            list(prefix) + command + list(args), env=environment, cwd=cwd, stdout=self.log,
            stderr=subprocess.DEVNULL if close_stderr else subprocess.STDOUT,
            preexec_fn=(lambda: os.close(2)) if close_stderr else None)
        self.pid = self.process.pid
        self._window = None

    def windows(self, name=None):
        args = ["search", "--all", "--pid", str(self.pid)]
        if name:
            args += ["--name", name]
        out = self.display.run("xdotool", *args)
        return [w for w in out.split()]

    def window(self, timeout=10):
        if not self._window:
            try:
                self._window = wait_for(lambda: self._mapped_main_window(), timeout,
                                        what="the widget's window")
            except AssertionError as error:
                raise AssertionError(f"{error}: {self._state()}") from None
        return self._window

    def _state(self):
        """What the copy is doing, for a failure that waited for it in vain."""
        if not self.alive():
            return f"the copy ended with status {self.process.returncode}"
        windows = []
        for w in self.windows():
            info = self.display.run("xwininfo", "-id", w)
            found = lambda key: (re.search(rf"{key}:\s+(\S+)", info) or [None, "?"])[1]
            windows.append(f"{w} {found('Map State')} {found('Width')}x{found('Height')}")
        return f"the copy runs, with the windows {windows or 'none'}"

    def _mapped_main_window(self, width=563):
        for w in self.windows():
            info = self.display.run("xwininfo", "-id", w)
            if "Map State: IsViewable" in info and f"Width: {width}" in info:
                return w
        return None

    def geometry(self):
        info = self.display.run("xwininfo", "-id", self.window())
        value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def prop(self, name):
        return self.display.run("xprop", "-id", self.window(), name)

    def point(self, element_x, element_y):
        x, y, _, _ = self.geometry()
        return x + element_x, y + element_y

    def grab(self, x, y, width, height):
        """Raw RGB bytes of a rectangle of the window, as the screen shows it."""
        px, py = self.point(x, y)
        return subprocess.run(
            ["import", "-window", "root", "-crop", f"{width}x{height}+{px}+{py}", "-depth", "8",
             "rgb:-"], env=self.display.env(), capture_output=True, check=True, timeout=20).stdout

    def pixel(self, x, y):
        return tuple(self.grab(x, y, 1, 1)[:3])

    def screenshot(self, path):
        x, y, width, height = self.geometry()
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                        str(path)], env=self.display.env(), check=True, timeout=20)

    def click(self, element, button=1):
        self.click_at(*centre(element), button=button)

    def click_at(self, x, y, button=1):
        px, py = self.point(x, y)
        self.display.move_pointer(px, py)
        self.display.xdotool("click", str(button))

    def drag_move(self, button, steps, slack=1, started=None, timeout=10):
        """Presses the button on "Move", takes the pointer through steps (offsets from the
        press), waiting at each until the window has followed to within slack pixels, and lets
        go. started, when given, is waited for after the press: a move loop that measures from
        where the pointer is when it starts. Returns where the pointer was pressed and where
        the window was then."""
        x0, y0, _, _ = self.geometry()
        px, py = self.point(*centre("Label34"))
        self.display.move_pointer(px, py)
        self.display.xdotool("mousedown", str(button))
        try:
            if started:
                wait_for(started, timeout=30, what=f"the move started by button {button}")
            for dx, dy in steps:
                self.display.drag_to(px + dx, py + dy, lambda: all(
                    abs(a - b) <= slack for a, b in zip(self.geometry()[:2], (x0 + dx, y0 + dy))),
                    what=f"the window to follow button {button} to +{dx},+{dy} from {x0},{y0} "
                    f"(it is at {self.geometry()[:2]})", timeout=timeout)
        finally:
            self.display.xdotool("mouseup", str(button))
        return (px, py), (x0, y0)

    def _open_entries(self):
        """The window of the zone list's entries while it is open (tooltips aside)."""
        main = self.window()
        for w in self.windows():
            if w != main and "IsViewable" in self.display.run("xwininfo", "-id", w) and \
                    "TOOLTIP" not in self.display.run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE"):
                return w
        return None

    def zone_list_shown(self):
        """Whether the zone list stands beside "Select Time": hidden, its place shows the bare
        window, as FORM_SPOT does."""
        return self.pixel(*centre("Combo1")) != self.pixel(*FORM_SPOT)

    def toggle_zone_list(self):
        """A click on "Select Time", once its toggle of the zone list has shown."""
        shown = self.zone_list_shown()
        self.click("Label17")
        wait_for(lambda: self.zone_list_shown() != shown, timeout=30,
                 what="the zone list to " + ("hide" if shown else "show"))

    def choose_zone(self, list_position):
        """Opens the zone list with "Select Time" and picks an entry (0 is the top one).

        Each step waits for the window to answer the one before: a slow save (the sanitizers,
        a loaded machine) must not send the keys to a list that is not open yet."""
        if not self.zone_list_shown():
            self.toggle_zone_list()
        self.click("Combo1")
        wait_for(self._open_entries, timeout=30, what="the zone list's entries")
        # from the top: the drop-down opens on the zone in use or saved
        self.display.xdotool("key", "Home")
        for _ in range(list_position):
            self.display.xdotool("key", "Down")
        self.display.xdotool("key", "Return")
        wait_for(lambda: not self._open_entries(), timeout=30,
                 what="the zone list's entries to close")

    def open_panel(self):
        """Clicks "Color" and waits until the colour panel shows its squares."""
        red = COLOURS["red"]
        self.click("Label6")
        wait_for(lambda: self.pixel(*centre(BACK_SWATCHES[0])) == red, timeout=30,
                 what="the colour panel")

    def close_panel(self):
        """Clicks the panel's "X" and waits until the panel is gone."""
        red = COLOURS["red"]
        self.click("Label16")
        wait_for(lambda: self.pixel(*centre(BACK_SWATCHES[0])) != red, timeout=30,
                 what="the colour panel to close")

    def choose_orange(self, timeout=30):
        """Opens the colour panel, picks the orange back colour, waits for it to show (it
        shows only once it has been saved: a slow save takes seconds) and closes the panel."""
        self.open_panel()
        self.click(BACK_SWATCHES[2])
        wait_for(lambda: self.pixel(*FORM_SPOT) == ORANGE, timeout=timeout,
                 what="the orange swatch to show")
        self.close_panel()

    def notice(self, timeout=15):
        """The window of the one-copy notice, once it is on screen."""
        def viewable_notice():
            for w in self.windows(NOTICE_TITLE):
                if "IsViewable" in self.display.run("xwininfo", "-id", w):
                    return w
            return None
        return wait_for(viewable_notice, timeout, what="the one-copy notice")

    def dismiss_notice(self, timeout=15):
        """Presses Return on the notice, as often as it takes, and returns the exit status."""
        window = self.notice(timeout)
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            self.display.run("xdotool", "windowfocus", window)
            self.display.run("xdotool", "key", "Return")
            try:
                return self.process.wait(1)
            except subprocess.TimeoutExpired:
                continue
        return self.process.wait(1)

    def alive(self):
        return self.process.poll() is None

    def wait(self, timeout=10):
        return self.process.wait(timeout)

    def output(self):
        if self.log.closed:
            return self._final_output
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def kill(self, sig=signal.SIGTERM):
        if self.alive():
            self.process.send_signal(sig)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not self.log.closed:
            self._final_output = self.output()
            self.log.close()


NOBODY = 65534


class Home:
    """A user's folders: settings under config/, the runtime folder under runtime/.

    File modes do not hold back root, so a home for a user who cannot read or write something
    runs the program as "nobody" when the tests run as root."""

    def __init__(self, unprivileged=False):
        self.unprivileged = unprivileged and os.geteuid() == 0
        self.root = Path(tempfile.mkdtemp(prefix="halvora-test-"))
        self.config = self.root / "config"
        self.runtime = self.root / "runtime"
        self.config.mkdir()
        self.runtime.mkdir(mode=0o700)
        self.store = self.config / "Halvora" / "Halvora.conf"
        # the temporary folder is the program's last resort for its lock: one per home keeps
        # tests that run at once apart
        self.temp = self.root / "tmp"
        self.temp.mkdir()
        self.temp.chmod(0o1777)
        # where the lock lives when the runtime folder cannot hold it, and the home folder
        self.cache = self.root / "cache"
        self.home_folder = self.root / "home"
        self.cache.mkdir()
        self.home_folder.mkdir()
        self._copies = {}
        if self.unprivileged:
            self.root.chmod(0o755)
            for path in (self.config, self.runtime, self.cache, self.home_folder):
                os.chown(path, NOBODY, NOBODY)

    def zero_device(self):
        """A device node of the test's own that reads zeros without end, as /dev/zero does.

        Tests link to it rather than to /dev/zero: a program that writes through such a link
        (as Qt's saving does) replaces the node it points at, which must never be a real one."""
        node = self.root / "zero"
        if not node.exists():
            os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 5))
        return node

    def readable_copy(self, path):
        """A copy of a file of the checkout that the unprivileged user can read and run."""
        if path not in self._copies:
            folder = self.root / "from-checkout"
            folder.mkdir(mode=0o755, exist_ok=True)
            copy = folder / f"{len(self._copies)}-{Path(path).name}"
            shutil.copy2(path, copy)
            copy.chmod(0o755)
            self._copies[path] = str(copy)
        return self._copies[path]

    def readable_sanitizer_options(self, env):
        """The environment with every file that a sanitizer option names copied where the
        unprivileged user can read it: LeakSanitizer aborts at exit when it cannot read its
        suppressions."""
        env = dict(env)
        for name in ("LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name not in env:
                continue
            options = []
            for option in env[name].split(":"):
                key, _, value = option.partition("=")
                if key == "suppressions" and value and Path(value).is_file():
                    option = f"{key}={self.readable_copy(value)}"
                options.append(option)
            env[name] = ":".join(options)
        return env

    def give(self, path):
        """Hands a file or folder made by the test to the user the program runs as."""
        if self.unprivileged:
            os.chown(path, NOBODY, NOBODY)

    def write_store(self, text):
        self.store.parent.mkdir(parents=True, exist_ok=True)
        self.store.write_bytes(text if isinstance(text, bytes) else text.encode())
        self.give(self.store.parent)
        self.give(self.store)

    def read_store(self):
        return self.store.read_bytes() if self.store.exists() else None

    def remove(self):
        for path in self.root.rglob("*"):
            try:
                path.chmod(0o700 if path.is_dir() else 0o600)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


# Where the elements sit, in logical pixels: (left, top, width, height), each relative to its
# container (the window, or the colour panel at PANEL_AT), from the program's own layout.
PANEL_AT = ELEMENTS["Frame1"][2][:2]
RECTS = {name: rect for name, (container, _, rect) in ELEMENTS.items() if container == "Form1"}
PANEL_RECTS = {name: rect for name, (container, _, rect) in ELEMENTS.items()
               if container == "Frame1"}
BACK_SWATCHES = [back for _, _, _, back, _ in PALETTE]
TEXT_SWATCHES = [text for _, _, _, _, text in PALETTE]
COLOURS = {name: rgb for _, name, rgb, _, _ in PALETTE}  # (red, green, blue) by colour name
ORANGE = COLOURS["orange"]
FORM_SPOT = (540, 64)  # bare window background between the rows, where no tooltip shows


def centre(element):
    """The centre of an element in window coordinates."""
    if element in PANEL_RECTS:
        x, y, w, h = PANEL_RECTS[element]
        x, y = x + PANEL_AT[0], y + PANEL_AT[1]
    else:
        x, y, w, h = RECTS[element]
    return x + w // 2, y + h // 2


class WidgetTestCase(unittest.TestCase):
    """Starts a display for the class and gives each test a fresh user."""

    window_manager = False

    @classmethod
    def setUpClass(cls):
        if not BINARY or not Path(BINARY).exists():
            raise unittest.SkipTest("HALVORA_BIN does not name the built program")
        manager = "openbox" if cls.window_manager is True else cls.window_manager
        if manager and not WINDOW_MANAGERS[manager].installed():
            raise unittest.SkipTest(f"{manager} is not installed")
        cls.display = Display(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def setUp(self):
        self.home = Home()
        self.widgets = []

    def tearDown(self):
        for widget in self.widgets:
            widget.kill()
        self.home.remove()

    def start(self, home=None, display=None, **options):
        if home is not None and home is not self.home:
            # removed again once every copy has ended: a copy still busy with a slow save
            # would otherwise make the folders anew after the test removed them
            self.addCleanup(home.remove)
        widget = Widget(display or self.display, home or self.home, **options)
        self.widgets.append(widget)
        return widget

    def run(self, result=None):
        # A failure explains itself only with what the program said: every copy's output
        # goes into the failure's message.
        return super().run(_WithProgramOutput(result or self.defaultTestResult(), self))

    def programs_output(self):
        parts = [f"--- output of the copy with PID {w.pid} ---\n{w.output().rstrip()}"
                 for w in self.widgets if w.output().strip()]
        return "\n".join(parts) if parts else "(the program wrote nothing)"


class _WithProgramOutput:
    """Hands a test's failures on with the program's output added to their message."""

    def __init__(self, result, test):
        self._result, self._test = result, test

    def __getattr__(self, name):
        return getattr(self._result, name)

    def _with_output(self, error):
        if error and error[1] is not None:
            value = error[1]
            text = value.args[0] if len(value.args) == 1 else ", ".join(map(str, value.args))
            value.args = (f"{text}\n{self._test.programs_output()}",)
        return error

    def addFailure(self, test, error):
        self._result.addFailure(test, self._with_output(error))

    def addError(self, test, error):
        self._result.addError(test, self._with_output(error))

    def addSubTest(self, test, subtest, error):
        self._result.addSubTest(test, subtest, self._with_output(error))
