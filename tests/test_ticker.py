"""The ticker on the real window, as the screen shows it, at one and two device pixels to a
logical one.

Whatever draws the steps, the row along the bottom edge must show the form's colour and, at
one place, the caption's picture: the same pixels at every step. So the part of the row that
differs from the form's colour (the text and whatever of the caption's own colour lies between
its letters) is the same block of pixels in every reading, and nothing else in the row differs.
"""

import subprocess
import unittest
from pathlib import Path

from harness import COLOURS, FORM_SPOT, ORANGE, PANEL_AT, PANEL_RECTS, RECTS, WidgetTestCase, \
    assert_stays, terminate, wait_for

WIDTH, ROW_TOP, ROW_HEIGHT = 563, 120, 17
TICKER_WIDTH = 201
BLUE, WHITE = COLOURS["blue"], COLOURS["white"]
SCALES = [1, 2]
AWAY = (1250, 780)  # where the pointer rests, off the widget's window


def main_thread_switches(pid):
    """How often the program's main thread has gone to sleep so far, and so been woken."""
    status = Path(f"/proc/{pid}/task/{pid}/status").read_text()
    return sum(int(line.split()[1]) for line in status.splitlines()
               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def panel_centre(element):
    x, y = centre(PANEL_RECTS[element])
    return x + PANEL_AT[0], y + PANEL_AT[1]


class Row:
    """One reading of the row: its pixels, and the block of columns that differ from the
    form's colour."""

    def __init__(self, pixels, width, height, back):
        self.pixels, self.width, self.height, self.back = pixels, width, height, bytes(back)
        self.columns = sorted({(i // 3) % width for i in range(0, len(pixels), 3)
                               if pixels[i:i + 3] != self.back})

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def inside(self):
        """Whether the caption stands wholly inside the window: its text begins at least the
        caption's width from the left edge, and ends clear of the right one."""
        scale = self.height // ROW_HEIGHT
        return bool(self.columns) and self.columns[0] >= TICKER_WIDTH * scale and \
            self.columns[-1] < self.width - 10 * scale

    def block(self):
        first, last = self.columns[0], self.columns[-1]
        return [self.pixels[3 * (y * self.width + first):3 * (y * self.width + last + 1)]
                for y in range(self.height)]


class Ticker(WidgetTestCase):
    def start_at(self, scale):
        for earlier in self.widgets:  # one copy at a time, even after a failed scale
            earlier.kill()
        widget = self.start(env={"QT_SCALE_FACTOR": str(scale)})
        widget._window = wait_for(lambda: widget._mapped_main_window(WIDTH * scale),
                                  timeout=15, what=f"the widget's window at {scale}x")
        return widget

    def back(self, widget, scale):
        return widget.pixel(FORM_SPOT[0] * scale, FORM_SPOT[1] * scale)

    def read(self, widget, scale, back=None):
        back = back or self.back(widget, scale)
        pixels = widget.grab(0, ROW_TOP * scale, WIDTH * scale, ROW_HEIGHT * scale)
        return Row(pixels, WIDTH * scale, ROW_HEIGHT * scale, back)

    def read_inside(self, widget, scale, back=None, before=None):
        """The next reading with the caption wholly inside the window (and, with `before`,
        left of that column, so that there is room to go on)."""
        return wait_for(lambda: (lambda r: r if r.inside() and (
            before is None or r.columns[-1] < before * scale) else None)(
            self.read(widget, scale, back)), timeout=30, what="the ticker inside the window")

    def cover_for_a_moment(self, left, top, width, height):
        """Another window over that part of the screen until it is seen, then gone again."""
        title = f"cover {id(self)} {left} {top}"
        cover = subprocess.Popen(
            ["xmessage", "-title", title, "-geometry", f"{width}x{height}+{left}+{top}", title],
            env=self.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(terminate, cover)
        covering = wait_for(
            lambda: self.display.run("xdotool", "search", "--name", title).split(),
            what="the covering window")[-1]
        wait_for(lambda: "IsViewable" in self.display.run("xwininfo", "-id", covering),
                 what="the covering window on screen")
        terminate(cover)
        wait_for(lambda: not self.display.run("xdotool", "search", "--name", title).split(),
                 what="the covering window gone")

    def moving_on(self, widget, scale, after, count):
        """The next `count` readings with the caption wholly inside the window, each one
        moved on from the one before, the first from `after`."""
        readings = [after]
        for _ in range(count):
            readings.append(wait_for(lambda: (lambda r: r if r.inside() and r.columns[0]
                                     != readings[-1].columns[0] else None)(
                self.read(widget, scale)), timeout=30, what="the ticker moved on"))
        return readings[1:]

    def assert_same_picture(self, readings, why):
        reference = readings[0].block()
        for reading in readings[1:]:
            self.assertEqual(len(reading.block()[0]), len(reference[0]),
                             f"{why}: the ticker's block is {len(reading.block()[0]) // 3} "
                             f"columns wide here and {len(reference[0]) // 3} before")
            self.assertEqual(reading.block(), reference, f"{why}: the ticker's pixels differ")

    def test_every_step_shows_the_same_picture(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                readings = [self.read_inside(widget, scale)]
                readings += self.moving_on(widget, scale, readings[-1], 4)
                self.assertGreater(readings[-1].columns[0], readings[0].columns[0])
                self.assert_same_picture(readings, "scrolling")

    def test_an_uncovered_row_shows_the_ticker_where_it_is(self):
        """Held by a press, the ticker does not move; covering part of it with another window
        and uncovering it again must bring back the same pixels."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                reading = self.read_inside(widget, scale, before=480)
                x, y = widget.point(reading.columns[-1] - 10 * scale, (ROW_TOP + 8) * scale)
                self.display.move_pointer(x, y)
                self.display.xdotool("mousedown", "1")
                self.addCleanup(self.display.run, "xdotool", "mouseup", "1")
                # held once two readings in a row agree: scrolling, it steps every 16 ms
                held = wait_for(lambda: (lambda a, b: a if a.pixels == b.pixels else None)(
                    self.read(widget, scale), self.read(widget, scale)), timeout=15,
                    what="the ticker to hold under the press")
                left, top = widget.point(held.columns[0] - 20 * scale, (ROW_TOP - 5) * scale)
                self.cover_for_a_moment(left, top, 80 * scale, 40 * scale)
                try:
                    wait_for(lambda: self.read(widget, scale, held.back).pixels == held.pixels,
                             timeout=10, what="the row as it was before it was covered")
                except AssertionError:
                    self.assertEqual(self.read(widget, scale, held.back).columns, held.columns,
                                     "the columns that differ from the form's colour")
                    raise
                self.display.xdotool("mouseup", "1")

    def test_with_nobody_at_the_window_the_steps_do_not_wake_the_program(self):
        """The X server draws the steps from a thread of the program's own: its main thread
        wakes for the clock, once a second, and the picture is the same at every step."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                self.display.move_pointer(*AWAY)
                widget = self.start_at(scale)
                readings = [self.read_inside(widget, scale)]
                switches = main_thread_switches(widget.pid)
                # its own steps would wake it 60 times a second
                assert_stays(lambda: main_thread_switches(widget.pid) - switches < 12, 1.5,
                             "a main thread that sleeps between the clock's seconds")
                readings += self.moving_on(widget, scale, readings[-1], 3)
                self.assert_same_picture(readings, "drawn by the thread")

    def test_a_row_uncovered_while_nobody_is_at_the_window_shows_the_ticker(self):
        """Covered and uncovered while the steps are drawn without the main thread: the
        readings after it show one picture, where the steps have taken it, and none where
        the steps were handed over."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                # over the window until the ticker is in view, then away: the steps are
                # handed over there
                self.display.move_pointer(*widget.point(FORM_SPOT[0] * scale,
                                                        FORM_SPOT[1] * scale))
                handed = self.read_inside(widget, scale, before=400)
                self.display.move_pointer(*AWAY)
                # well on from where they were handed over, which the cover takes in
                reading = wait_for(lambda: (lambda r: r if r.inside() and r.columns[0] > (
                    handed.columns[0] + 60 * scale) else None)(self.read(widget, scale)),
                    timeout=30, what="the ticker gone on")
                left, top = widget.point(handed.columns[0] - 20 * scale, (ROW_TOP - 5) * scale)
                self.cover_for_a_moment(left, top, 300 * scale, 40 * scale)
                readings = [reading]
                readings += self.moving_on(widget, scale, readings[-1], 4)
                self.assert_same_picture(readings, "after the row was uncovered")

    def test_new_colours_reach_every_step(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                at = lambda point: (point[0] * scale, point[1] * scale)  # noqa: E731
                widget.click_at(*at(centre(RECTS["Label6"])))  # " Color"
                wait_for(lambda: widget.pixel(*at(panel_centre("Label24"))) == ORANGE,
                         what="the colour panel")
                widget.click_at(*at(panel_centre("Label24")))  # orange back
                widget.click_at(*at(panel_centre("Label14")))  # blue text
                wait_for(lambda: self.back(widget, scale) == ORANGE, what="an orange window")
                # and with the pointer gone, as the X server draws them on its own
                self.display.move_pointer(*AWAY)
                readings = []
                for _ in range(3):
                    reading = wait_for(lambda: (lambda r: r if r.inside() and (
                        not readings or r.columns[0] != readings[-1].columns[0]) else None)(
                        self.read(widget, scale, ORANGE)), timeout=30,
                        what="the ticker inside the window")
                    readings.append(reading)
                for reading in readings:
                    shown = {reading.pixel(x, y) for x in reading.columns
                             for y in range(reading.height)}
                    self.assertTrue(BLUE in shown, "the text is not in the chosen colour")
                    self.assertFalse(WHITE in shown, "the caption still shows its old colour")
                self.assert_same_picture(readings, "after the colour change")


if __name__ == "__main__":
    unittest.main()
