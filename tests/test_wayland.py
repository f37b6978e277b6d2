"""The widget on Wayland, under a headless Weston: it shows, and is translucent by painting."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BINARY, Home, terminate, wait_for

WIDTH, HEIGHT = 800, 400
WALLPAPER = (0x20, 0x40, 0x80)
WESTON_INI = f"""[core]
idle-time=0

[shell]
background-color=0xff{WALLPAPER[0]:02x}{WALLPAPER[1]:02x}{WALLPAPER[2]:02x}
panel-position=none
"""


@unittest.skipUnless(shutil.which("weston") and shutil.which("weston-screenshooter"),
                     "weston is not installed")
class OnWayland(unittest.TestCase):
    def setUp(self):
        if not BINARY or not Path(BINARY).exists():
            self.skipTest("HALVORA_BIN does not name the built program")
        self.home = Home()
        self.work = Path(tempfile.mkdtemp(prefix="halvora-wayland-"))
        (self.work / "weston.ini").write_text(WESTON_INI)
        self.socket = f"halvora-test-{os.getpid()}"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(self.home.runtime),
                        XDG_CONFIG_HOME=str(self.home.config), WAYLAND_DISPLAY=self.socket)
        self.env.pop("DISPLAY", None)
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket}",
             f"--width={WIDTH}", f"--height={HEIGHT}", "--debug",
             f"--config={self.work / 'weston.ini'}"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: (self.home.runtime / self.socket).exists(), what="weston's socket")
        self.copies = []

    def tearDown(self):
        for process in self.copies + [self.compositor]:
            terminate(process)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home.remove()

    def start(self):
        process = subprocess.Popen([BINARY], env=dict(self.env, QT_QPA_PLATFORM="wayland"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.copies.append(process)
        return process

    def screen(self):
        shots = self.work / "shots"
        shutil.rmtree(shots, ignore_errors=True)
        shots.mkdir()
        subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, timeout=20, check=True,
                       capture_output=True)
        png = next(shots.glob("*.png"))
        return subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], check=True,
                              capture_output=True, timeout=20).stdout

    @staticmethod
    def changed_box(pixels):
        xs, ys = set(), set()
        for i in range(0, len(pixels), 3):
            if tuple(pixels[i:i + 3]) != WALLPAPER:
                xs.add((i // 3) % WIDTH)
                ys.add((i // 3) // WIDTH)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def test_shows_half_translucent_by_painting(self):
        wait_for(lambda: self.changed_box(self.screen()) is None, what="the bare desktop")
        widget = self.start()
        box = wait_for(lambda: self.changed_box(self.screen()), timeout=15,
                       what="the widget on screen")
        self.assertEqual(box[2:], (563, 140))
        self.assertIsNone(widget.poll())
        pixels = self.screen()
        x, y = box[0] + 540, box[1] + 64  # bare window background
        seen = tuple(pixels[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])
        # the design background is white; half of it over the wallpaper
        expected = tuple((255 + w) / 2 for w in WALLPAPER)
        for got, want in zip(seen, expected):
            self.assertAlmostEqual(got, want, delta=3, msg=f"{seen} is not half over {WALLPAPER}")

    def test_second_copy_shows_a_notice(self):
        wait_for(lambda: self.changed_box(self.screen()) is None, what="the bare desktop")
        first = self.start()
        box = wait_for(lambda: self.changed_box(self.screen()), timeout=15,
                       what="the first copy on screen")
        second = self.start()
        # the notice is a window of its own beside the first copy's
        wait_for(lambda: self.changed_box(self.screen()) != box, timeout=15, what="the notice")
        self.assertIsNone(first.poll())
        self.assertIsNone(second.poll(), "the second copy did not wait on its notice")


if __name__ == "__main__":
    unittest.main()
