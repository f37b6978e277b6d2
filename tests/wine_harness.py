"""Runs the Windows build of the widget under Wine, on a virtual X server of its own.

Each test gets a Wine prefix of its own, copied from a template (tests/wine/prefix): its
registry holds the program's settings, its wineserver the one-copy lock, so that tests never
share either and never touch the user's own ~/.wine.

    HALVORA_WIN_EXE         the Windows program, halvora.exe
    HALVORA_WINE_TEMPLATE   the template prefix (made on first use), default: beside the program
    HALVORA_WINE_DLL_DIRS   colon-separated folders of the DLLs it loads, unless they are beside it
    HALVORA_WINE_PROBE      window_probe.exe, which asks Windows about a window and the clipboard
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import Display, Widget, wait_for

EXE = os.environ.get("HALVORA_WIN_EXE", "")
PROBE = os.environ.get("HALVORA_WINE_PROBE", "")
TEMPLATE = os.environ.get("HALVORA_WINE_TEMPLATE") or (
    str(Path(EXE).parent / "wine-template") if EXE else "")
DLL_DIRS = [d for d in os.environ.get("HALVORA_WINE_DLL_DIRS", "").split(":") if d]
PREFIX_TOOL = str(Path(__file__).resolve().parent / "wine" / "prefix")
SETTINGS_KEY = r"HKCU\Software\Halvora\Halvora\Settings"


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
        return display.env(WINEPREFIX=self.path, WINEDEBUG="-all",
                           WINEDLLOVERRIDES="mscoree,mshtml=", QT_FORCE_STDERR_LOGGING="1",
                           WINEPATH=";".join(windows_path(d) for d in DLL_DIRS), **extra)

    def wine(self, display, *args, timeout=60):
        return subprocess.run(["wine", *args], env=self.env(display), capture_output=True,
                              timeout=timeout)

    def reg(self, display, *args):
        """Runs `wine reg` with the arguments. Under load `reg` now and then ends with status 1
        and says nothing, while the Wine server of the copy before is still going away: it is
        asked again until it answers, with success or with its own message."""
        def answered():
            result = self.wine(display, "reg", *args)
            return result if result.returncode == 0 or (result.stdout + result.stderr).strip() \
                else None
        return wait_for(answered, timeout=60, interval=0.5, what=f"an answer from reg {args}")

    def values(self, display, key):
        """The values under the key as {name: (type, data)}, as `wine reg query` lists them;
        none for a key that is not there."""
        out = self.reg(display, "query", key).stdout.decode(errors="replace")
        return {m.group(1): (m.group(2), m.group(3).strip())
                for m in re.finditer(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", out, re.M)}

    def settings(self, display):
        """The values under the program's Settings key."""
        return self.values(display, SETTINGS_KEY)

    def probe(self, display, *args):
        result = self.wine(display, PROBE, *args)
        if result.returncode != 0:
            return None
        lines = result.stdout.decode("utf-8", errors="replace")
        if args[0] == "clipboard":
            return lines
        return dict(line.split("=", 1) for line in lines.splitlines() if "=" in line)

    def remove(self):
        subprocess.run([PREFIX_TOOL, "remove", self.path], capture_output=True, timeout=60)


class WineWidget(Widget):
    """One copy of the Windows program in a prefix."""

    def __init__(self, display, prefix):
        self.display = display
        self.home = None
        self.prefix = prefix
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["wine", EXE], env=prefix.env(display),
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self._window = None
        self._painted = False

    def window(self, timeout=60):
        """The widget's window, once Wine has mapped it and the program has drawn its clock."""
        window = super().window(timeout)
        if not self._painted:
            self._painted = True  # the wait below asks for the window itself
            try:
                wait_for(lambda: len(set(self._pixels(456, 8, 73, 17))) > 1, timeout,
                         what="the clock on the window")
            except AssertionError:
                self._painted = False
                raise
        return window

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

    def setUp(self):
        self.display = Display(window_manager=self.window_manager)
        self.addCleanup(self.display.stop)
        self.prefix = WinePrefix()
        self.addCleanup(self.prefix.remove)
        self.widgets = []
        self.addCleanup(self._stop_widgets)

    def _stop_widgets(self):
        # A failed test shows what the programs wrote before they are stopped.
        if not getattr(self._outcome, "success", True) and self.widgets:
            sys.stderr.write(self.output() + "\n")
        for widget in self.widgets:
            widget.kill()

    def start(self):
        widget = WineWidget(self.display, self.prefix)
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
