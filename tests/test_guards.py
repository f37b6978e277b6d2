"""Guards of the real program that no other suite takes apart:

- the covered-window watch: told by the X server that the window is wholly covered, the
  program sleeps; told that it is not (by a VisibilityNotify or by an Expose alone, either of
  which may come without the other) it runs again; partly covered it runs on. The events are
  sent as the server would send them, each alone, which a real covering window never does
  (test_behaviour.py covers the widget with a real window);
- the Wayland module's interface check: a module of another build beside the program is
  refused, said so once, and unloaded; the program's own module answers only to its own
  interface.

Reads HALVORA_BIN, and for the module HALVORA_WAYLAND_MODULE, HALVORA_OTHER_WAYLAND_MODULE and
HALVORA_WAYLAND_MODULE_HEADER (the build's own module, one of another build, and the header
that holds the interface's number)."""

import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import BINARY, Home, WidgetTestCase, terminate, wait_for
from test_behaviour import context_switches

WAYLAND_MODULE = os.environ.get("HALVORA_WAYLAND_MODULE", "")
OTHER_WAYLAND_MODULE = os.environ.get("HALVORA_OTHER_WAYLAND_MODULE", "")
WAYLAND_MODULE_HEADER = os.environ.get("HALVORA_WAYLAND_MODULE_HEADER", "")

# X11's core events, as xcb_send_event takes them: 32 bytes each.
EXPOSE, VISIBILITY_NOTIFY = 12, 15
EXPOSURE_MASK, VISIBILITY_CHANGE_MASK = 1 << 15, 1 << 16
UNOBSCURED, PARTIALLY_OBSCURED, FULLY_OBSCURED = 0, 1, 2


def visibility_notify(window, state):
    return struct.pack("<BBHIB23x", VISIBILITY_NOTIFY, 0, 0, window, state)


def expose(window, width, height):
    return struct.pack("<BBHIHHHHH14x", EXPOSE, 0, 0, window, 0, 0, width, height, 0)


class XConnection:
    """A client of the test's own on the display, through libxcb, to send events with."""

    def __init__(self, display_name):
        self.xcb = ctypes.CDLL("libxcb.so.1")
        self.xcb.xcb_connect.restype = ctypes.c_void_p
        self.xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self.xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_send_event.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32,
                                            ctypes.c_uint32, ctypes.c_char_p]
        self.xcb.xcb_flush.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self.connection = self.xcb.xcb_connect(display_name.encode(), None)
        if self.xcb.xcb_connection_has_error(self.connection):
            raise AssertionError(f"cannot connect to {display_name}")

    def send(self, window, event_mask, event):
        """Delivers the event to each client that selects one of event_mask's events on it."""
        self.xcb.xcb_send_event(self.connection, 0, window, event_mask, event)
        self.xcb.xcb_flush(self.connection)

    def close(self):
        self.xcb.xcb_disconnect(self.connection)


def wake_ups(pid, seconds):
    """How often the program was woken within the next few seconds."""
    before = context_switches(pid)
    time.sleep(seconds)
    return context_switches(pid) - before


# A program whose timers run is woken 60 to 70 times a second, one asleep hardly at all.
def asleep(pid):
    return wake_ups(pid, 0.5) <= 2


def running(pid):
    return wake_ups(pid, 0.5) >= 15


class CoverWatch(WidgetTestCase):
    """Without a window manager or a compositor, as where X11 says what is covered."""

    def setUp(self):
        super().setUp()
        self.x = XConnection(self.display.name)
        self.addCleanup(self.x.close)

    def started(self):
        widget = self.start()
        window = int(widget.window())
        wait_for(lambda: running(widget.pid), timeout=30, what="the ticker running")
        return widget, window

    def cover(self, window):
        self.x.send(window, VISIBILITY_CHANGE_MASK, visibility_notify(window, FULLY_OBSCURED))

    def assert_sleeps_covered(self, widget, window):
        self.cover(window)
        wait_for(lambda: asleep(widget.pid), timeout=30, what="the program asleep once covered")
        woken = wake_ups(widget.pid, 1.5)
        self.assertLess(woken, 8, f"woken {woken} times in 1.5 s while covered")

    def test_uncovered_by_a_visibility_notify_alone_it_runs_again(self):
        widget, window = self.started()
        self.assert_sleeps_covered(widget, window)
        self.x.send(window, VISIBILITY_CHANGE_MASK, visibility_notify(window, UNOBSCURED))
        wait_for(lambda: running(widget.pid), timeout=30, what="the ticker running again")

    def test_an_expose_alone_uncovers_it(self):
        # Part of the window to be drawn again is in view, whatever was said before.
        widget, window = self.started()
        self.assert_sleeps_covered(widget, window)
        _, _, width, height = widget.geometry()
        self.x.send(window, EXPOSURE_MASK, expose(window, width, height))
        wait_for(lambda: running(widget.pid), timeout=30, what="the ticker running again")

    def test_partly_covered_it_runs_on(self):
        widget, window = self.started()
        self.x.send(window, VISIBILITY_CHANGE_MASK, visibility_notify(window, PARTIALLY_OBSCURED))
        # Longer than a wholly covered one takes to fall asleep; asleep it would be woken a
        # few times at most, running 60 times a second and more.
        for _ in range(2):
            woken = wake_ups(widget.pid, 1.0)
            self.assertGreaterEqual(woken, 15, f"woken only {woken} times in 1 s partly covered")


def sanitizer_free_env(library):
    """The environment in which Python can load the library: one built with AddressSanitizer
    needs its runtime loaded first, and Python's own allocations are none of its business."""
    env = dict(os.environ)
    linked = subprocess.run(["ldd", library], capture_output=True, text=True, timeout=30).stdout
    runtime = re.search(r"libasan\.so\S*\s+=>\s+(\S+)", linked)
    if runtime:
        env["LD_PRELOAD"] = runtime.group(1)
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    return env


def module_interface():
    """The interface number this build's program and module speak, from their header."""
    text = Path(WAYLAND_MODULE_HEADER).read_text()
    return int(re.search(r"kModuleInterface\s*=\s*(\d+)", text).group(1))


@unittest.skipUnless(WAYLAND_MODULE and OTHER_WAYLAND_MODULE, "this build has no Wayland module")
class WaylandModuleInterface(unittest.TestCase):
    def test_the_module_answers_only_to_its_own_interface(self):
        # In a process of its own: the module brings Qt and libwayland with it.
        interface = module_interface()
        probe = ("import ctypes, sys\n"
                 "entry = ctypes.CDLL(sys.argv[1]).halvora_wayland_module\n"
                 "entry.restype = ctypes.c_void_p\n"
                 "entry.argtypes = [ctypes.c_int]\n"
                 "print(' '.join(str(bool(entry(int(n)))) for n in sys.argv[2:]))\n")
        asked = [interface, interface + 1, interface - 1, 0]
        result = subprocess.run([sys.executable, "-c", probe, WAYLAND_MODULE] +
                                [str(n) for n in asked], capture_output=True, text=True,
                                timeout=60, env=sanitizer_free_env(WAYLAND_MODULE))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["True", "False", "False", "False"],
                         f"the module's answers to the interfaces {asked}")

    @unittest.skipUnless(shutil.which("weston"), "weston is not installed")
    def test_a_module_of_another_build_is_refused(self):
        home = Home()
        self.addCleanup(home.remove)
        work = Path(tempfile.mkdtemp(prefix="halvora-guards-"))
        self.addCleanup(shutil.rmtree, work, True)
        # A build's layout: the program with the module beside it; nothing where an install
        # puts it.
        (work / "bin").mkdir()
        shutil.copy2(BINARY, work / "bin/halvora")
        shutil.copy2(OTHER_WAYLAND_MODULE, work / "bin/halvora-wayland.so")
        socket = f"halvora-guards-{os.getpid()}"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(home.runtime),
                   XDG_CONFIG_HOME=str(home.config), XDG_CACHE_HOME=str(home.cache),
                   HOME=str(home.home_folder), WAYLAND_DISPLAY=socket,
                   QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)
        compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={socket}",
             "--width=800", "--height=400", "--idle-time=0"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(terminate, compositor)
        wait_for(lambda: (home.runtime / socket).exists(), timeout=30, what="weston's socket")
        log = work / "stderr.log"
        with open(log, "w") as stderr:
            widget = subprocess.Popen([str(work / "bin/halvora")], env=env,
                                      stdout=subprocess.DEVNULL, stderr=stderr)
        self.addCleanup(terminate, widget)
        said = lambda: [line for line in log.read_text(errors="replace").splitlines()
                        if "halvora-wayland.so" in line]
        wait_for(said, timeout=30, what="the program's word on the module")
        # Started and running with a window of its own, without the module.
        wait_for(lambda: widget.poll() is not None or running(widget.pid), timeout=30,
                 what="the program running")
        self.assertIsNone(widget.poll(), "the program ended: it called the other module")
        self.assertEqual(said(), [f"halvora: {work}/bin/halvora-wayland.so: from another build "
                                  "of the program; the window goes without the Wayland "
                                  "compositor's own ways"])
        self.assertNotIn("halvora-wayland.so", Path(f"/proc/{widget.pid}/maps").read_text(),
                         "the refused module stays loaded")


if __name__ == "__main__":
    unittest.main()
