"""A Wayland compositor that draws into a window on an Xvfb of the test's own: the pointer that
xdotool moves there is the compositor's pointer, and the Xvfb's screen shows what it draws."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BINARY, Display, Home, centre, terminate, wait_for

WIDTH, HEIGHT = 800, 400
SIZE = (563, 140)


class NestedCompositorCase(unittest.TestCase):
    """Starts the compositor that compositor_command() names, on a bus of its own, with a home
    and a scratch folder; the copies of the widget it starts are ended afterwards."""

    socket_name = "halvora-nested"

    def compositor_command(self):
        raise NotImplementedError

    def compositor_env(self):
        return {}

    def setUp(self):
        if not BINARY or not Path(BINARY).exists():
            self.skipTest("HALVORA_BIN does not name the built program")
        self.home = Home()
        self.work = Path(tempfile.mkdtemp(prefix="halvora-nested-"))
        self.processes = []
        self.display = Display(size=f"{WIDTH}x{HEIGHT}x24")
        self.addCleanup(self.display.stop)
        self.socket = f"{self.socket_name}-{os.getpid()}"
        self.env = dict(self.display.env(), XDG_RUNTIME_DIR=str(self.home.runtime),
                        XDG_CONFIG_HOME=str(self.home.config), HOME=str(self.home.home_folder),
                        XDG_CACHE_HOME=str(self.home.cache),
                        XDG_DATA_HOME=str(self.work / "data"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
        self.compositor = self._spawn(self.compositor_command(),
                                      dict(self.env, **self.compositor_env()))
        wait_for(lambda: (self.home.runtime / self.socket).exists() or
                 self.compositor.poll() is not None, timeout=30,
                 what="the compositor's socket")
        if self.compositor.poll() is not None:
            self.fail(f"the compositor ended with status {self.compositor.returncode}")

    def tearDown(self):
        for process in reversed(self.processes):
            terminate(process)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home.remove()

    def _spawn(self, command, env, **options):
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def _start_bus(self):
        read_end, write_end = os.pipe()
        self._spawn(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                    self.env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            self.fail("dbus-daemon did not start")
        return address

    def client_env(self, **extra):
        env = dict(self.env, WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland", **extra)
        env.pop("DISPLAY")
        return env

    def start(self, **extra):
        return self._spawn([BINARY], self.client_env(**extra))

    def screen(self):
        return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                              env=self.display.env(), check=True, capture_output=True,
                              timeout=20).stdout

    def changed_box(self, bare, pixels=None):
        """Where the screen differs from the bare one, leaving out where the pointer is and
        the corner where it rests."""
        pixels = pixels or self.screen()
        pointer = self.pointer()
        xs, ys = set(), set()
        for i in range(0, min(len(pixels), len(bare)), 3):
            if pixels[i:i + 3] != bare[i:i + 3]:
                x, y = (i // 3) % WIDTH, (i // 3) // WIDTH
                # the pointer's picture, an arrow from its tip or a cross around it, here and
                # where it rests
                if abs(x - pointer[0]) < 32 and abs(y - pointer[1]) < 32 or \
                        x >= WIDTH - 32 and y >= HEIGHT - 32:
                    continue
                xs.add(x)
                ys.add(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def pointer(self):
        here = self.display.run("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in here.split() if "=" in line)
        return int(values.get("X", -99)), int(values.get("Y", -99))

    def rest_pointer(self):
        self.display.move_pointer(WIDTH - 1, HEIGHT - 1)

    def widget_box(self, bare, timeout=30):
        """Waits until the widget's window is on screen and returns its box."""
        return wait_for(lambda: (lambda b: b if b and b[2:] == SIZE else None)(
            self.changed_box(bare)), timeout=timeout, what="the widget on screen")

    def press_move(self, left_top, button):
        x, y = centre("Label34")
        self.display.move_pointer(left_top[0] + x, left_top[1] + y)
        self.display.xdotool("mousedown", str(button))
        return left_top[0] + x, left_top[1] + y
