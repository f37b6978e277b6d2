"""The ticker on the real window, as the screen shows it, at one, one and a half and two
device pixels to a logical one.

Whatever draws the steps, the row along the bottom edge must show the form's colour and, at
one place, the caption's picture: the same pixels at every step. So the part of the row that
differs from the form's colour (the text and whatever of the caption's own colour lies between
its letters) is the same block of pixels in every reading, and nothing else in the row differs.
"""

import math
import os
import socket as socketlib
import struct
import subprocess
import unittest
from pathlib import Path

from harness import COLOURS, FORM_SPOT, ORANGE, PANEL_AT, PANEL_RECTS, RECTS, Display, \
    WidgetTestCase, assert_stays, terminate, wait_for

WIDTH, ROW_TOP, ROW_HEIGHT = 563, 120, 17
TICKER_WIDTH = 201
BLUE, WHITE = COLOURS["blue"], COLOURS["white"]
SCALES = [1, 1.5, 2]
AWAY = (1250, 780)  # where the pointer rests, off the widget's window


def px(logical, scale):
    """A logical coordinate in device pixels, rounded as Qt rounds the window's edges."""
    return int(math.floor(logical * scale + 0.5))


def main_thread_switches(pid):
    """How often the program's main thread has gone to sleep so far, and so been woken."""
    status = Path(f"/proc/{pid}/task/{pid}/status").read_text()
    return sum(int(line.split()[1]) for line in status.splitlines()
               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))


def stays_asleep(pid, before):
    """Whether the main thread stays asleep for a second and a half from `before` switches:
    the clock would wake it once or twice, the ticker's steps 90 times."""
    try:
        assert_stays(lambda: main_thread_switches(pid) - before < 12, 1.5, "the main thread asleep")
    except AssertionError:
        return False
    return True


def connected_to(pid, display):
    """Whether the process holds a connection to the X server of `display` (":N"): a socket
    of its own whose peer is one of that server's."""
    ours = set()
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.startswith("socket:["):
            ours.add(target[8:-1])
    listing = subprocess.run(["ss", "-xn"], capture_output=True, text=True, timeout=20).stdout
    server = f"/tmp/.X11-unix/X{display.lstrip(':')}"
    for line in listing.splitlines():
        fields = line.split()
        # Netid State Recv-Q Send-Q Local-address Local-inode Peer-address Peer-inode
        if len(fields) >= 8 and fields[4].lstrip("@") == server and fields[7] in ours:
            return True
    return False


class RawXClient:
    """A connection to an X server spoken to in the protocol itself, so that it can make a
    window of exactly the number it is asked for: X hands each connection a range of numbers
    of its own, the lowest free one first."""

    def __init__(self, display):
        self.socket = socketlib.socket(socketlib.AF_UNIX, socketlib.SOCK_STREAM)
        self.socket.connect(f"/tmp/.X11-unix/X{display.lstrip(':')}")
        self.socket.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise AssertionError(f"the X server refused the connection: {head!r}")
        body = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        self.base, self.mask = struct.unpack_from("<II", body, 4)
        vendor_length, formats = struct.unpack_from("<H", body, 16)[0], body[21]
        self.root = struct.unpack_from("<I", body, 32 + (vendor_length + 3) // 4 * 4
                                       + 8 * formats)[0]

    def _read(self, count):
        data = b""
        while len(data) < count:
            more = self.socket.recv(count - len(data))
            if not more:
                raise AssertionError("the X server closed the connection")
            data += more
        return data

    def show_window(self, number, width, height):
        """A mapped window of that number and size at the screen's corner, once the server
        has made it."""
        self.socket.sendall(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, number, self.root, 0, 0,
                                        width, height, 0, 1, 0, 0)
                            + struct.pack("<BxHI", 8, 2, number)
                            + struct.pack("<BxH", 43, 1))  # GetInputFocus: a round trip
        reply = self._read(32)
        if reply[0] != 1:
            raise AssertionError(f"the X server did not make window {number:#x}: {reply!r}")

    def close(self):
        self.socket.close()


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def panel_centre(element):
    x, y = centre(PANEL_RECTS[element])
    return x + PANEL_AT[0], y + PANEL_AT[1]


class Row:
    """One reading of the row: its pixels, and the block of columns that differ from the
    form's colour."""

    def __init__(self, pixels, width, height, back, scale):
        self.pixels, self.width, self.height, self.back = pixels, width, height, bytes(back)
        self.scale = scale
        self.columns = sorted({(i // 3) % width for i in range(0, len(pixels), 3)
                               if pixels[i:i + 3] != self.back})

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def inside(self):
        """Whether the caption stands wholly inside the window: its text begins at least the
        caption's width from the left edge, and ends clear of the right one."""
        return bool(self.columns) and self.columns[0] >= px(TICKER_WIDTH, self.scale) and \
            self.columns[-1] < self.width - px(10, self.scale)

    def block(self):
        first, last = self.columns[0], self.columns[-1]
        return [self.pixels[3 * (y * self.width + first):3 * (y * self.width + last + 1)]
                for y in range(self.height)]


class Ticker(WidgetTestCase):
    def start_at(self, scale):
        for earlier in self.widgets:  # one copy at a time, even after a failed scale
            earlier.kill()
        widget = self.start(env={"QT_SCALE_FACTOR": str(scale)})
        widget._window = wait_for(lambda: widget._mapped_main_window(px(WIDTH, scale)),
                                  timeout=15, what=f"the widget's window at {scale}x")
        return widget

    def back(self, widget, scale):
        return widget.pixel(px(FORM_SPOT[0], scale), px(FORM_SPOT[1], scale))

    def read(self, widget, scale, back=None):
        back = back or self.back(widget, scale)
        top, width = px(ROW_TOP, scale), px(WIDTH, scale)
        height = px(ROW_TOP + ROW_HEIGHT, scale) - top
        return Row(widget.grab(0, top, width, height), width, height, back, scale)

    def read_inside(self, widget, scale, back=None, before=None):
        """The next reading with the caption wholly inside the window (and, with `before`,
        left of that column, so that there is room to go on)."""
        return wait_for(lambda: (lambda r: r if r.inside() and (
            before is None or r.columns[-1] < px(before, scale)) else None)(
            self.read(widget, scale, back)), timeout=30, what="the ticker inside the window")

    def cover(self, left, top, width, height):
        """Another window over that part of the screen, once it is seen; uncover() takes it
        away again."""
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
        return cover, title

    def uncover(self, covering):
        cover, title = covering
        terminate(cover)
        wait_for(lambda: not self.display.run("xdotool", "search", "--name", title).split(),
                 what="the covering window gone")

    def cover_for_a_moment(self, left, top, width, height):
        """Another window over that part of the screen until it is seen, then gone again."""
        self.uncover(self.cover(left, top, width, height))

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
        """With the pointer away and with it resting over the window (where the caption must
        take a press where it is drawn), at every scale."""
        for scale in SCALES:
            for pointer in ("away", "over"):
                with self.subTest(scale=scale, pointer=pointer):
                    self.display.move_pointer(*AWAY)
                    widget = self.start_at(scale)
                    if pointer == "over":
                        self.display.move_pointer(*widget.point(px(FORM_SPOT[0], scale),
                                                                px(FORM_SPOT[1], scale)))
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
                x, y = widget.point(reading.columns[-1] - px(10, scale), px(ROW_TOP + 8, scale))
                self.display.move_pointer(x, y)
                self.display.xdotool("mousedown", "1")
                self.addCleanup(self.display.run, "xdotool", "mouseup", "1")
                # held once two readings in a row agree: scrolling, it steps every 16 ms
                held = wait_for(lambda: (lambda a, b: a if a.pixels == b.pixels else None)(
                    self.read(widget, scale), self.read(widget, scale)), timeout=15,
                    what="the ticker to hold under the press")
                left, top = widget.point(held.columns[0] - px(20, scale), px(ROW_TOP - 5, scale))
                self.cover_for_a_moment(left, top, px(80, scale), px(40, scale))
                try:
                    wait_for(lambda: self.read(widget, scale, held.back).pixels == held.pixels,
                             timeout=10, what="the row as it was before it was covered")
                except AssertionError:
                    self.assertEqual(self.read(widget, scale, held.back).columns, held.columns,
                                     "the columns that differ from the form's colour")
                    raise
                self.display.xdotool("mouseup", "1")

    def test_a_press_where_the_ticker_slid_under_the_resting_pointer_holds_it(self):
        """The pointer rests on the row ahead of the ticker until the ticker has slid under it;
        a press there, without the pointer moving, lands on the ticker and holds it."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                self.display.move_pointer(*AWAY)
                widget = self.start_at(scale)
                first = self.read_inside(widget, scale, before=420)
                spot = first.columns[-1] + px(60, scale)
                self.display.move_pointer(*widget.point(spot, px(ROW_TOP + 8, scale)))
                wait_for(lambda: (lambda r: r.columns and r.columns[0] < spot - px(30, scale)
                                  < spot + px(30, scale) < r.columns[-1])(
                    self.read(widget, scale)), timeout=30, what="the ticker under the pointer")
                self.display.xdotool("mousedown", "1")
                self.addCleanup(self.display.run, "xdotool", "mouseup", "1")
                # held once two readings in a row agree with the ticker in view (out of view,
                # after the wrap, it does not move either)
                held = wait_for(lambda: (lambda a, b: a if a.columns and a.pixels == b.pixels
                                         else None)(self.read(widget, scale),
                                                    self.read(widget, scale)), timeout=15,
                                what="the ticker to hold under the press")
                self.assertLess(held.columns[0], spot, "the ticker held past the press")
                self.display.xdotool("mouseup", "1")

    def test_the_ticker_runs_on_after_the_window_was_covered(self):
        """Wholly covered, the window cannot be seen and the program sleeps; uncovered, the
        ticker moves on again, with the same picture at every step."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                self.display.move_pointer(*AWAY)
                widget = self.start_at(scale)
                self.read_inside(widget, scale)
                x, y, width, height = widget.geometry()
                covering = self.cover(x - 10, y - 10, width + 20, height + 20)
                # the steps would wake it 60 times a second, the clock once
                wait_for(lambda: (lambda before: stays_asleep(widget.pid, before))(
                    main_thread_switches(widget.pid)), timeout=30,
                    what="the covered program asleep")
                self.uncover(covering)
                readings = [self.read_inside(widget, scale)]
                readings += self.moving_on(widget, scale, readings[-1], 4)
                self.assert_same_picture(readings, "after the window was uncovered")

    def test_a_row_uncovered_while_the_ticker_runs_shows_it_where_it_is(self):
        """Part of the row covered and uncovered while the ticker runs, with the pointer
        away: the readings after it show one picture, where the steps have taken it, and
        none where it stood when the row was covered (what Qt holds of the row is from the
        last time Qt painted it, before the steps drawn since)."""
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                self.display.move_pointer(*AWAY)
                first = self.read_inside(widget, scale, before=400)
                reading = wait_for(lambda: (lambda r: r if r.inside() and r.columns[0] > (
                    first.columns[0] + px(60, scale)) else None)(self.read(widget, scale)),
                    timeout=30, what="the ticker gone on")
                left, top = widget.point(first.columns[0] - px(20, scale), px(ROW_TOP - 5, scale))
                self.cover_for_a_moment(left, top, px(300, scale), px(40, scale))
                readings = [reading]
                readings += self.moving_on(widget, scale, readings[-1], 4)
                self.assert_same_picture(readings, "after the row was uncovered")

    def test_drawn_on_the_server_it_was_started_on(self):
        """Started with -display on one server while DISPLAY names another, which holds
        windows of the numbers and size the widget's window is likely to have: the ticker moves
        on the first with the same picture at every step, and nothing of the program speaks to
        the second."""
        other = Display()
        self.addCleanup(other.stop)
        # X hands each connection a range of window numbers, the lowest free range first: the
        # first connection to each server, as the widget's usually is, has the same range.
        impostor = RawXClient(other.name)
        self.addCleanup(impostor.close)
        for number in range(impostor.base + 1, impostor.base + 64):
            impostor.show_window(number, WIDTH, 140)
        self.display.move_pointer(*AWAY)
        widget = self.start(env={"DISPLAY": other.name},
                            prefix=("sh", "-c", f'exec "$0" -display {self.display.name}'))
        widget._window = wait_for(lambda: widget._mapped_main_window(WIDTH), timeout=15,
                                  what="the widget's window on the server asked for")
        readings = [self.read_inside(widget, 1)]
        readings += self.moving_on(widget, 1, readings[-1], 4)
        self.assert_same_picture(readings, "started with -display")
        self.assertFalse(connected_to(widget.pid, other.name),
                         f"the program holds a connection to {other.name}, which DISPLAY names")

    def test_new_colours_reach_every_step(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                widget = self.start_at(scale)
                at = lambda point: (px(point[0], scale), px(point[1], scale))  # noqa: E731
                widget.click_at(*at(centre(RECTS["Label6"])))  # " Color"
                wait_for(lambda: widget.pixel(*at(panel_centre("Label24"))) == ORANGE,
                         what="the colour panel")
                widget.click_at(*at(panel_centre("Label24")))  # orange back
                widget.click_at(*at(panel_centre("Label14")))  # blue text
                wait_for(lambda: self.back(widget, scale) == ORANGE, what="an orange window")
                # and with the pointer gone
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
