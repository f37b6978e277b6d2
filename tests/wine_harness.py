"""Runs the Windows build of the widget under Wine, on a virtual X server of its own.

Each test gets a Wine prefix of its own, copied from a template (tests/wine/prefix): its
registry holds the program's settings, its wineserver the one-copy lock, so that tests never
share either and never touch the user's own ~/.wine.

    HALVORA_WIN_EXE         the Windows program, halvora.exe
    HALVORA_WINE_TEMPLATE   the template prefix (made on first use), default: beside the program
    HALVORA_WINE_DLL_DIRS   colon-separated folders of the DLLs it loads, unless they are beside it
    HALVORA_WINE_PROBE      window_probe.exe, which asks Windows about a window and the clipboard
    HALVORA_WINE_PICTURE    form_picture.exe, which draws the window with given session texts
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import Display, Widget, centre, wait_for

EXE = os.environ.get("HALVORA_WIN_EXE", "")
PROBE = os.environ.get("HALVORA_WINE_PROBE", "")
PICTURE = os.environ.get("HALVORA_WINE_PICTURE", "")
TEMPLATE = os.environ.get("HALVORA_WINE_TEMPLATE") or (
    str(Path(EXE).parent / "wine-template") if EXE else "")
DLL_DIRS = [d for d in os.environ.get("HALVORA_WINE_DLL_DIRS", "").split(":") if d]
PREFIX_TOOL = str(Path(__file__).resolve().parent / "wine" / "prefix")
SETTINGS_KEY = r"HKCU\Software\Halvora\Halvora\Settings"
WINDOW_SIZE = (563, 140)
# The eight session fields in window pixels (left, top, width, height), in the timetable's
# order: New York's opening and closing hours, then London's, Sedny's and Tokyo's.
SESSION_FIELDS = [(96, 72, 57, 17), (96, 96, 57, 17), (200, 72, 57, 17), (200, 96, 57, 17),
                  (312, 72, 57, 17), (312, 96, 57, 17), (424, 72, 57, 17), (424, 96, 57, 17)]


def session_fields(rgb, width):
    """The pixels of each session field, cut from an RGB picture of the whole window."""
    return [b"".join(rgb[((y + row) * width + x) * 3:((y + row) * width + x + w) * 3]
                     for row in range(h)) for x, y, w, h in SESSION_FIELDS]


def windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class WinePrefix:
    """A Wine prefix of the test's own; remove() stops its wineserver and deletes it."""

    def __init__(self):
        self.path = subprocess.run([PREFIX_TOOL, "new", TEMPLATE], capture_output=True,
                                   text=True, check=True, timeout=300).stdout.strip()

    def env(self, display, **extra):
        # Wine's own messages stay out; Qt's go to the standard error instead of the debugger.
        values = dict(WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                      QT_FORCE_STDERR_LOGGING="1",
                      WINEPATH=";".join(windows_path(d) for d in DLL_DIRS))
        values.update(extra)
        return display.env(**values)

    def wine(self, display, *args, timeout=60, env=None):
        """Runs a Windows program; env is set inside Windows (with_windows_env)."""
        return subprocess.run(["wine"] + with_windows_env(list(args), env),
                              env=self.env(display), capture_output=True, timeout=timeout)

    def reg(self, display, *args):
        """Runs `wine reg` with the arguments. While the prefix's Wine server is going away
        (it outlives the last program by a few seconds), `reg` now and then ends with status 1
        and says nothing, or says "Unable to find the specified registry key" of a key that is
        there: it is asked until it answers, and a failure counts only when the next call, which
        starts a server of its own, fails too. Every call the tests make may be repeated."""
        def answered():
            result = self.wine(display, "reg", *args)
            return result if result.returncode == 0 or (result.stdout + result.stderr).strip() \
                else None

        def ask():
            return wait_for(answered, timeout=60, interval=0.5, what=f"an answer from reg {args}")
        result = ask()
        return result if result.returncode == 0 else ask()

    def values(self, display, key):
        """The values under the key as {name: (type, data)}, as `wine reg query` lists them;
        none for a key that is not there."""
        out = self.reg(display, "query", key).stdout.decode(errors="replace")
        return {m.group(1): (m.group(2), m.group(3).strip())
                for m in re.finditer(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", out, re.M)}

    def settings(self, display):
        """The values under the program's Settings key."""
        return self.values(display, SETTINGS_KEY)

    def probe(self, display, *args, env=None):
        result = self.wine(display, PROBE, *args, env=env)
        if result.returncode != 0:
            return None
        lines = result.stdout.decode("utf-8", errors="replace")
        if args[0] == "clipboard":
            return lines
        return dict(line.split("=", 1) for line in lines.splitlines() if "=" in line)

    def drawn_session_fields(self, display, hours, back="-", text="-"):
        """The eight session fields as the program draws the hours in the palette colours of
        these codes ("-": the design colours), drawn by form_picture in this prefix and on
        this display, with the same fonts and scaling as the program."""
        with tempfile.TemporaryDirectory() as folder:
            out = Path(folder) / "window.ppm"

            def draw():
                return self.wine(display, PICTURE, windows_path(out), str(back), str(text),
                                 *hours)
            # Now and then under load Wine ends a program that has just started, without a word
            # and with a failing status: it is drawn once more before that counts.
            result = draw()
            if result.returncode != 0 or not out.exists():
                result = draw()
            if result.returncode != 0 or not out.exists():
                raise AssertionError(f"form_picture failed with status {result.returncode}: " +
                                     result.stderr.decode(errors="replace"))
            magic, size, _, pixels = out.read_bytes().split(b"\n", 3)
        width, height = map(int, size.split())
        assert magic == b"P6" and (width, height) == WINDOW_SIZE, (magic, width, height)
        return session_fields(pixels, width)

    def remove(self):
        subprocess.run([PREFIX_TOOL, "remove", self.path], capture_output=True, timeout=60)


def with_windows_env(command, env):
    """The command run with these variables set inside Windows (by window_probe), as `set` at
    a prompt sets them: Wine gives a program the user's folders from the registry, whatever
    the Unix environment holds."""
    for name, value in (env or {}).items():
        command = [PROBE, "with", name, value] + command
    return command


class WineWidget(Widget):
    """One copy of the Windows program in a prefix, with env set inside Windows. At a display
    scaling of its own (scale), its window is that much larger, and click() finds the
    elements there; every other coordinate is in the screen's pixels."""

    def __init__(self, display, prefix, env=None, scale=1):
        self.display = display
        self.home = None
        self.prefix = prefix
        self.scale = scale
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["wine"] + with_windows_env([EXE], env),
                                        env=prefix.env(display), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self._window = None
        self._painted = False
        # Its windows belong to the program, which window_probe starts as a child of its own.
        self.pid = self.process.pid
        if env:
            self.pid = wait_for(self._program_pid, 60, interval=0.1, what="the program's process")

    def _program_pid(self):
        """The process that runs the program for our launcher, once there is one: Wine starts
        a Windows program's process apart from the one that asked for it, so it is found as
        the program running in our prefix that started after the launcher did."""
        def started(pid):
            # the field after the command's closing parenthesis is the state; the start is the
            # 20th after it
            return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19])

        ours = started(self.process.pid)
        prefix = f"WINEPREFIX={self.prefix.path}".encode()
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == self.process.pid:
                continue
            try:
                if (Path(EXE).name.lower().encode() in (entry / "cmdline").read_bytes().lower()
                        and prefix in (entry / "environ").read_bytes().split(b"\0")
                        and started(entry.name) >= ours):
                    return int(entry.name)
            except (OSError, ValueError, IndexError):
                continue
        return None

    def _mapped_main_window(self, width=None):
        return super()._mapped_main_window(width or int(WINDOW_SIZE[0] * self.scale + 0.5))

    def click(self, element, button=1):
        x, y = centre(element)
        self.click_at(int(x * self.scale + 0.5), int(y * self.scale + 0.5), button=button)

    def window(self, timeout=60):
        """The widget's window, once Wine has mapped it and the program has drawn its clock."""
        window = super().window(timeout)
        if not self._painted:
            self._painted = True  # the wait below asks for the window itself
            clock = [int(n * self.scale) for n in (456, 8, 73, 17)]
            try:
                wait_for(lambda: len(set(self._pixels(*clock))) > 1, timeout,
                         what="the clock on the window")
            except AssertionError:
                self._painted = False
                raise
        return window

    def session_fields(self):
        """The pixels of each session field as the screen shows them."""
        return session_fields(self.grab(0, 0, *WINDOW_SIZE), WINDOW_SIZE[0])

    def _pixels(self, x, y, width, height):
        strip = self.grab(x, y, width, height)
        return [strip[i:i + 3] for i in range(0, len(strip), 3)]


class WineTestCase(unittest.TestCase):
    """Gives each test an Xvfb and a Wine prefix of its own, and stops both at its end."""

    window_manager = False

    @classmethod
    def setUpClass(cls):
        if not EXE or not Path(EXE).exists():
            raise unittest.SkipTest("HALVORA_WIN_EXE does not name the Windows program")
        if not PROBE or not Path(PROBE).exists():
            raise unittest.SkipTest("HALVORA_WINE_PROBE does not name window_probe.exe")
        if not PICTURE or not Path(PICTURE).exists():
            raise unittest.SkipTest("HALVORA_WINE_PICTURE does not name form_picture.exe")

    def setUp(self):
        self.display = Display(window_manager=self.window_manager)
        self.addCleanup(self.display.stop)
        self.prefix = WinePrefix()
        self.addCleanup(self.prefix.remove)
        self.widgets = []
        self.addCleanup(self._stop_widgets)
        self._drawn = {}  # the session fields form_picture drew, by what they show

    def _stop_widgets(self):
        # A failed test shows what the programs wrote before they are stopped.
        if not getattr(self._outcome, "success", True) and self.widgets:
            sys.stderr.write(self.output() + "\n")
        for widget in self.widgets:
            widget.kill()

    def start(self, env=None, scale=1):
        widget = WineWidget(self.display, self.prefix, env=env, scale=scale)
        self.widgets.append(widget)
        return widget

    def output(self):
        return "\n".join(f"--- output of copy {i + 1}:\n{w.output()}"
                         for i, w in enumerate(self.widgets))

    def wait(self, predicate, what, timeout=30):
        try:
            return wait_for(predicate, timeout, what=what)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{self.output()}") from None

    def wait_for_hours(self, widget, hours, back="-", text="-", timeout=30):
        """Waits until the eight session fields show exactly these texts in the palette
        colours of these codes, as the program draws them."""
        key = (tuple(hours), str(back), str(text))
        if key not in self._drawn:
            self._drawn[key] = self.prefix.drawn_session_fields(self.display, hours, back, text)
        drawn = self._drawn[key]
        try:
            wait_for(lambda: widget.session_fields() == drawn, timeout,
                     what=f"the session fields to show {hours} (back {back}, text {text})")
        except AssertionError as error:
            wrong = [hour for hour, shown, want in zip(hours, widget.session_fields(), drawn)
                     if shown != want]
            raise AssertionError(f"{error}: the fields meant for {wrong} differ\n"
                                 f"{self.output()}") from None
