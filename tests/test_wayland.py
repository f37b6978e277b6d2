"""The widget on Wayland: under a headless Weston it shows and is translucent by painting; under
a Weston that draws into an X window of the test's own it is driven with a real pointer."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import BINARY, FORM_SPOT, ORANGE, Display, Home, assert_stays, centre, terminate, \
    wait_for

WIDTH, HEIGHT = 800, 400
WALLPAPER = (0x20, 0x40, 0x80)
WESTON_INI = f"""[core]
idle-time=0

[shell]
background-color=0xff{WALLPAPER[0]:02x}{WALLPAPER[1]:02x}{WALLPAPER[2]:02x}
panel-position=none
"""


ROW_TOP, ROW_HEIGHT, ROW_WIDTH = 120, 17, 563  # the ticker's row in the window


class TickerReading:
    """One reading of the ticker's row on a screen `scale` device pixels to a logical one,
    `width` device pixels wide: the colour that fills most of the row, and the block of columns
    that differ from it (the caption's text), as its first and last column and its rows of
    pixels."""

    def __init__(self, pixels, box, scale=1, width=WIDTH):
        left, top = box[:2]
        self.scale, row = scale, ROW_WIDTH * scale
        self.lines = [pixels[((top + y) * width + left) * 3:((top + y) * width + left + row) * 3]
                      for y in range(ROW_TOP * scale, (ROW_TOP + ROW_HEIGHT) * scale)]
        cells = [line[i:i + 3] for line in self.lines for i in range(0, len(line), 3)]
        self.back = max(set(cells), key=cells.count)
        columns = sorted({i // 3 for line in self.lines for i in range(0, len(line), 3)
                          if line[i:i + 3] != self.back})
        self.first, self.last = (columns[0], columns[-1]) if columns else (None, None)
        self.block = [line[self.first * 3:(self.last + 1) * 3] for line in self.lines] \
            if columns else []

    def inside(self):
        """Whether the caption's text stands wholly inside the row, clear of both edges: a
        text cut by an edge may end a letter's gap short of it, never ten pixels."""
        margin = 10 * self.scale
        return self.first is not None and self.first >= margin and \
            self.last < ROW_WIDTH * self.scale - margin


class WestonTestCase(unittest.TestCase):
    """A home and a scratch folder with Weston's settings; a subclass starts the compositor and
    puts the copies it starts in self.copies, all ended afterwards."""

    def setUp(self):
        if not BINARY or not Path(BINARY).exists():
            self.skipTest("HALVORA_BIN does not name the built program")
        self.home = Home()
        self.work = Path(tempfile.mkdtemp(prefix="halvora-wayland-"))
        (self.work / "weston.ini").write_text(WESTON_INI)
        self.compositor = None
        self.copies = []

    def tearDown(self):
        for process in self.copies + [self.compositor]:
            terminate(process)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home.remove()


@unittest.skipUnless(shutil.which("weston") and shutil.which("weston-screenshooter"),
                     "weston is not installed")
class HeadlessWeston(WestonTestCase):
    """A headless Weston, `scale` device pixels to a logical one, read by its screenshooter."""

    scale = 1

    def setUp(self):
        super().setUp()
        self.socket = f"halvora-test-{os.getpid()}"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(self.home.runtime),
                        XDG_CONFIG_HOME=str(self.home.config), WAYLAND_DISPLAY=self.socket)
        self.env.pop("DISPLAY", None)
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket}",
             f"--width={WIDTH}", f"--height={HEIGHT}", f"--scale={self.scale}", "--debug",
             f"--config={self.work / 'weston.ini'}"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: (self.home.runtime / self.socket).exists(), what="weston's socket")

    def start(self, stderr=subprocess.DEVNULL, program=BINARY, **extra):
        process = subprocess.Popen([program], env=dict(self.env, QT_QPA_PLATFORM="wayland", **extra),
                                   stdout=subprocess.DEVNULL, stderr=stderr)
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

    def changed_box(self, pixels):
        """Where the screen is not wallpaper, in device pixels."""
        xs, ys = set(), set()
        width = WIDTH * self.scale
        for i in range(0, len(pixels), 3):
            if tuple(pixels[i:i + 3]) != WALLPAPER:
                xs.add((i // 3) % width)
                ys.add((i // 3) // width)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class OnWayland(HeadlessWeston):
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

    def test_the_compositors_own_ways_come_from_the_module_beside_the_program(self):
        widget = self.start()
        module = str(Path(BINARY).resolve().parent / "halvora-wayland.so")
        wait_for(lambda: module in Path(f"/proc/{widget.pid}/maps").read_text(), timeout=15,
                 what="the Wayland module in the program")

    def test_without_its_module_the_program_says_so_once_and_shows(self):
        alone = self.work / "alone"
        alone.mkdir()
        shutil.copy2(BINARY, alone / "halvora")
        log = self.work / "stderr.log"
        wait_for(lambda: self.changed_box(self.screen()) is None, what="the bare desktop")
        with open(log, "w") as stderr:
            widget = self.start(stderr=stderr, program=str(alone / "halvora"))
            wait_for(lambda: self.changed_box(self.screen()), timeout=15,
                     what="the widget on screen")
        self.assertIsNone(widget.poll())
        lines = log.read_text(errors="replace").splitlines()
        self.assertEqual(len([line for line in lines if "halvora-wayland.so" in line]), 1, lines)
        self.assertIn(f"{alone}/../lib/halvora/halvora-wayland.so: missing", lines[0])

    def test_task_bars_read_the_programs_name(self):
        # Wayland has no way to keep a window off task bars, so there its title is seen; the
        # client's side of the protocol, logged, shows what the compositor is told
        log = self.work / "protocol.log"
        with open(log, "w") as stderr:
            self.start(WAYLAND_DEBUG="client", stderr=stderr)
            wait_for(lambda: "set_title" in log.read_text(errors="replace"), timeout=15,
                     what="the window's title")
        titles = re.findall(r"xdg_toplevel@\d+\.set_title\(\"([^\"]*)\"\)",
                            log.read_text(errors="replace"))
        self.assertEqual(titles, ["Halvora"])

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


class TickerOnWeston(HeadlessWeston):
    """The ticker's row, which the compositor shows on Wayland, against the row the program
    paints itself without its module."""

    def ticker_readings(self, count, **start):
        """Readings of the ticker's row with the caption wholly inside it at `count` places."""
        wait_for(lambda: self.changed_box(self.screen()) is None, what="the bare desktop")
        widget = self.start(**start)
        size = (563 * self.scale, 140 * self.scale)
        box = wait_for(lambda: (lambda b: b if b and b[2:] == size else None)(
            self.changed_box(self.screen())), timeout=30, what="the widget on screen")
        readings = {}

        def read():
            reading = TickerReading(self.screen(), box, self.scale, WIDTH * self.scale)
            if reading.inside():
                readings.setdefault(reading.first, reading)
            return len(readings) >= count

        # the caption crosses the row in about eleven seconds
        wait_for(read, timeout=90, what=f"the caption inside the row at {count} places")
        self.assertIsNone(widget.poll())
        terminate(widget)
        return list(readings.values())

    def test_the_compositor_shows_the_ticker_as_the_program_painted_it(self):
        # Without its module the program paints every step itself: that is the picture to keep.
        alone = self.work / "alone"
        alone.mkdir()
        shutil.copy2(BINARY, alone / "halvora")
        painted = self.ticker_readings(3, program=str(alone / "halvora"))
        log = self.work / "protocol.log"
        with open(log, "w") as stderr:
            shown = self.ticker_readings(3, stderr=stderr, WAYLAND_DEBUG="client")
        # the steps were the compositor's: a new source rectangle of the row's viewport each
        protocol = log.read_text(errors="replace")
        self.assertGreater(len(re.findall(r"wp_viewport@\d+\.set_source\(", protocol)), 10)
        expected = painted[0]
        for reading in painted + shown:
            with self.subTest(column=reading.first, painted=reading in painted):
                self.assertEqual(reading.back, expected.back)
                self.assertEqual(reading.last - reading.first, expected.last - expected.first)
                self.assertTrue(reading.block == expected.block,
                                "the caption's pixels differ from the painted ones")



class TickerOnWestonAtScale2(TickerOnWeston):
    scale = 2


SESSION_FIELD = (96, 72, 57, 17)  # where New York's opening hour is shown
CORNER = 40  # the pointer rests in the bottom right corner, where the compositor draws it


def half_over_wallpaper(colour):
    return tuple((c + w) / 2 for c, w in zip(colour, WALLPAPER))


def close_to(seen, expected, delta=3):
    return all(abs(a - b) <= delta for a, b in zip(seen, expected))


class WestonOnX(WestonTestCase):
    """Weston's X11 back end draws its output into a window on an Xvfb of the test's own: the
    pointer moved there with xdotool is Weston's pointer, and the Xvfb's screen is Weston's."""

    weston_options = []

    def setUp(self):
        super().setUp()
        self.display = Display(size=f"{WIDTH}x{HEIGHT}x24")
        self.socket = f"halvora-test-{os.getpid()}-x11"
        self.env = dict(self.display.env(), XDG_RUNTIME_DIR=str(self.home.runtime),
                        XDG_CONFIG_HOME=str(self.home.config))
        self.log = self.work / "weston.log"
        with open(self.log, "w") as log:
            self.compositor = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={self.socket}",
                 f"--width={WIDTH}", f"--height={HEIGHT}", f"--config={self.work / 'weston.ini'}"]
                + self.weston_options, env=self.env, stdout=subprocess.DEVNULL, stderr=log)
        wait_for(lambda: (self.home.runtime / self.socket).exists(), what="weston's socket")
        wait_for(lambda: "Weston Compositor" in self.display.run("xwininfo", "-root", "-tree"),
                 what="weston's window")
        # Weston takes only the pointer's movements from X, not where it is: in the far corners
        # the two agree, since Weston keeps its pointer on its output.
        for x, y in ((0, 0), (WIDTH - 1, HEIGHT - 1)):
            self.display.move_pointer(x, y)
        # a loaded machine gives Weston's first frames, and each look at the screen, seconds
        wait_for(lambda: self.box_on_screen() is None, timeout=30, what="the bare desktop")

    def tearDown(self):
        super().tearDown()
        self.display.stop()

    def start(self, **extra):
        env = dict(self.env, WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland", **extra)
        env.pop("DISPLAY")
        process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.copies.append(process)
        return process

    def screen(self):
        return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                              env=self.display.env(), check=True, capture_output=True,
                              timeout=20).stdout

    def box_on_screen(self):
        """Where the screen is not wallpaper, leaving out the corner where the pointer rests."""
        pixels = self.screen()
        xs, ys = set(), set()
        for i in range(0, len(pixels), 3):
            x, y = (i // 3) % WIDTH, (i // 3) // WIDTH
            if x >= WIDTH - CORNER and y >= HEIGHT - CORNER:
                continue
            if tuple(pixels[i:i + 3]) != WALLPAPER:
                xs.add(x)
                ys.add(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def widget(self, **extra):
        """Starts the widget and waits until it is on screen; returns it and its window's box.
        A sanitized build's start beside a full suite takes Weston's frames and each look at
        the screen several seconds."""
        process = self.start(**extra)
        box = wait_for(lambda: (lambda b: b if b and b[2:] == (563, 140) else None)(
            self.box_on_screen()), timeout=60, what="the widget on screen")
        return process, box

    def pixel(self, box, x, y):
        pixels = self.screen()
        i = ((box[1] + y) * WIDTH + box[0] + x) * 3
        return tuple(pixels[i:i + 3])

    def rest_pointer(self):
        self.display.move_pointer(WIDTH - 1, HEIGHT - 1)

    def click(self, box, element, button=1):
        x, y = centre(element)
        self.display.move_pointer(box[0] + x, box[1] + y)
        self.display.xdotool("click", str(button))
        self.rest_pointer()

    def assert_colour(self, seen, expected, what):
        self.assertTrue(close_to(seen, expected), f"{what}: {seen}, not {expected}")



@unittest.skipUnless(shutil.which("weston") and shutil.which("xdotool"),
                     "weston or xdotool is not installed")
class WestonWithPointer(WestonOnX):
    def test_zone_list_opens_and_the_chosen_zone_is_applied(self):
        _, box = self.widget()
        bare = self.pixel(box, *centre("Combo1"))
        self.click(box, "Label17")
        wait_for(lambda: self.pixel(box, *centre("Combo1")) != bare, timeout=5,
                 what="the zone list to show")
        self.click(box, "Combo1")
        # the entries open in a pop-up of their own, reaching below the window
        wait_for(lambda: self.box_on_screen() != box, timeout=5, what="the list's entries")
        for key in ("Down", "Down", "Down", "Return"):  # GMT: +3
            self.display.xdotool("key", key)
        wait_for(lambda: self.box_on_screen() == box, timeout=5, what="the entries to close")
        self.click(box, "Label17")
        wait_for(lambda: b"SaveInText3=11" in (self.home.read_store() or b""), timeout=5,
                 what="the chosen zone in the store")
        x, y, width, height = SESSION_FIELD
        background = self.pixel(box, x, y)
        wait_for(lambda: any(self.pixel(box, x + dx, y + height // 2) != background
                             for dx in range(width)), timeout=5,
                 what="New York's opening hour on screen")

    def test_swatch_recolours_the_window(self):
        _, box = self.widget()
        self.assert_colour(self.pixel(box, *FORM_SPOT), half_over_wallpaper((255, 255, 255)),
                           "the design background")
        self.click(box, "Label6")
        wait_for(lambda: close_to(self.pixel(box, *centre("Label24")), half_over_wallpaper(ORANGE)),
                 timeout=5, what="the colour panel")
        self.click(box, "Label24")  # orange back
        wait_for(lambda: close_to(self.pixel(box, *FORM_SPOT), half_over_wallpaper(ORANGE)),
                 timeout=5, what="an orange window")
        self.assert_colour(self.pixel(box, *FORM_SPOT), half_over_wallpaper(ORANGE),
                           "the window after the orange swatch")
        # the ticker's row too, which the compositor shows from a picture of its own
        wait_for(lambda: close_to(TickerReading(self.screen(), box).back,
                                  half_over_wallpaper(ORANGE)), timeout=5,
                 what="the ticker's row orange")
        self.assertIn(b"SaveInText1=3", self.home.read_store())

    def test_move_follows_the_pressed_button_until_it_is_released(self):
        for button in (1, 3):
            with self.subTest(button=button):
                process, box = self.widget()
                px, py = box[0] + centre("Label34")[0], box[1] + centre("Label34")[1]
                # towards the middle of the screen, wherever the compositor opened the window
                sx = 1 if box[0] + box[2] / 2 < WIDTH / 2 else -1
                sy = 1 if box[1] + box[3] / 2 < HEIGHT / 2 else -1
                self.display.move_pointer(px, py)
                self.display.xdotool("mousedown", str(button))
                for step in range(1, 11):
                    self.display.move_pointer(px + sx * 6 * step, py + sy * 4 * step)
                    time.sleep(0.02)
                moved = (box[0] + sx * 60, box[1] + sy * 40, *box[2:])
                wait_for(lambda: self.box_on_screen() == moved, timeout=5,
                         what=f"the window to follow the pointer to {moved[:2]}")
                self.display.xdotool("mouseup", str(button))
                # released: the pointer moves on alone
                self.display.move_pointer(px + sx * 150, py + sy * 120)
                self.rest_pointer()
                assert_stays(lambda: self.box_on_screen() == moved, 0.5,
                             "the window where it was released")
                terminate(process)
                wait_for(lambda: self.box_on_screen() is None, what="the bare desktop")

    def test_x_ends_with_status_zero(self):
        # Widgets draw into shared memory. Qt still loads the graphics driver for buffers on the
        # graphics card unless told to use none, and Mesa's keeps some memory past its unloading,
        # which a leak check at the end (a sanitized build's) cannot tell from the program's own.
        process, box = self.widget(QT_WAYLAND_CLIENT_BUFFER_INTEGRATION="none")
        self.click(box, "Label5")
        self.assertEqual(process.wait(10), 0)
        self.assertIsNone(self.home.read_store())


@unittest.skipUnless(shutil.which("weston") and shutil.which("xdotool") and
                     shutil.which("Xwayland"), "weston, xdotool or Xwayland is not installed")
class WestonXWayland(WestonOnX):
    """The program through Qt's X11 platform, on the XWayland that Weston starts."""

    weston_options = ["--xwayland"]

    def start(self, **extra):
        found = wait_for(lambda: re.search(r"xserver listening on display (:\d+)",
                                           self.log.read_text(errors="replace")),
                         timeout=30, what="Weston's XWayland")
        env = dict(self.env, DISPLAY=found.group(1), QT_QPA_PLATFORM="xcb", **extra)
        process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.copies.append(process)
        return process

    def test_shown_and_a_second_copy_shows_its_notice(self):
        # a window transient for one that is never mapped, as Qt makes a tool window or a
        # dialog of its own, Weston's XWayland never shows
        first = self.start()
        # opaque, in a thin border of Weston's and its shadow
        box = wait_for(lambda: (lambda b: b if b and 563 <= b[2] < 660 and 140 <= b[3] < 240
                                else None)(self.box_on_screen()), timeout=30,
                       what="the widget on screen")
        second = self.start()
        wait_for(lambda: self.box_on_screen() != box, timeout=30, what="the notice")
        self.assertIsNone(first.poll())
        self.assertIsNone(second.poll(), "the second copy did not wait on its notice")


if __name__ == "__main__":
    unittest.main()
