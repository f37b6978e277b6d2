"""The handlers of the real window, driven with real clicks."""

import subprocess
import time
import unittest
from pathlib import Path

from harness import COLOURS, FORM_SPOT, ORANGE, WidgetTestCase, assert_stays, centre, terminate, \
    wait_for

TICKER_PX_PER_S = 20 / 15 / 0.016  # 20 twips a step, 15 twips a pixel, a step every 16 ms

BLUE = COLOURS["blue"]


def text_columns(strip):
    """The columns of a strip 563 pixels wide where anything differs from its first pixel."""
    background = strip[0:3]
    columns = set()
    for i in range(0, len(strip), 3):
        if strip[i:i + 3] != background:
            columns.add((i // 3) % 563)
    return sorted(columns)


class Behaviour(WidgetTestCase):
    def test_zone_chosen_in_the_list_is_applied_and_stored(self):
        widget = self.start()
        widget.window()
        widget.choose_zone(3)  # GMT: +3
        widget.click("Label17")
        wait_for(lambda: b"SaveInText3=11" in (self.home.read_store() or b""), timeout=5,
                 what="the chosen zone in the store")

    def test_looking_at_the_list_keeps_the_stored_zone(self):
        self.home.write_store("[Settings]\nSaveInText3=11\n")
        before = self.home.read_store()
        widget = self.start()
        widget.window()
        widget.toggle_zone_list()
        widget.toggle_zone_list()
        self.assertEqual(self.home.read_store(), before, "opening the list rewrote the store")
        rows = lambda: widget.grab(0, 72, 563, 41)
        placeholders = rows()
        widget.click("Label42")
        wait_for(lambda: rows() != placeholders, timeout=15, what="the restored hours")
        restored = rows()
        widget.choose_zone(3)  # GMT: +3, as stored
        widget.click("Label17")
        wait_for(lambda: rows() == restored, timeout=15,
                 what="the hours of GMT +3 to be what the restore showed")

    def test_first_click_on_a_fresh_start_stores_nothing(self):
        widget = self.start()
        widget.window()
        widget.toggle_zone_list()
        self.assertIsNone(self.home.read_store())

    def test_swatch_recolours_and_is_stored(self):
        widget = self.start()
        widget.window()
        widget.open_panel()
        widget.click("Label24")  # orange back
        wait_for(lambda: widget.pixel(*FORM_SPOT) == ORANGE, timeout=5, what="an orange window")
        self.assertEqual(widget.pixel(*centre("Label24")), ORANGE)
        self.assertEqual(widget.pixel(*centre("Label22")), (0, 255, 0), "a swatch lost its colour")
        self.assertIn(b"SaveInText1=3", self.home.read_store())

    def test_last_settings_restores_a_file_written_before(self):
        self.home.write_store("[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n")
        before = self.home.read_store()
        widget = self.start()
        widget.window()
        self.assertNotEqual(widget.pixel(*FORM_SPOT), BLUE)
        widget.click("Label42")
        wait_for(lambda: widget.pixel(*FORM_SPOT) == BLUE, timeout=5, what="a blue window")
        self.assertEqual(self.home.read_store(), before)

    def ticker_strip(self, widget):
        return widget.grab(0, 120, 563, 17)

    def text_columns(self, strip):
        return text_columns(strip)

    def test_press_holds_the_ticker_and_release_resumes_it(self):
        widget = self.start()
        widget.window()
        columns = wait_for(lambda: (lambda c: c if c and c[0] > 20 and c[-1] < 400 else None)(
            self.text_columns(self.ticker_strip(widget))), timeout=20, what="the ticker in view")
        px, py = widget.point(columns[-1] - 10, 128)
        self.display.move_pointer(px, py)
        self.display.xdotool("mousedown", "3")
        # held once two looks in a row agree: a scrolling ticker steps every 16 ms, far more
        # often than a look takes
        held = wait_for(lambda: (lambda a, b: a if a == b else None)(
            self.ticker_strip(widget), self.ticker_strip(widget)), timeout=15,
            what="the ticker to hold under the press")
        assert_stays(lambda: self.ticker_strip(widget) == held, 0.4, "the ticker held")
        self.display.xdotool("mouseup", "3")
        wait_for(lambda: self.ticker_strip(widget) != held, timeout=3, what="the ticker to resume")
        resumed = self.text_columns(self.ticker_strip(widget))
        self.assertGreater(resumed[-1], self.text_columns(held)[-1])


TOOLTIP_CAPTIONS = ["Label17", "Label42", "Label6", "Label34"]  # Select Time … Move


class TooltipsWhileAnotherWindowIsActive(WidgetTestCase):
    """A desktop widget is seldom the active window; its tooltips must show all the same."""

    window_manager = True

    def setUp(self):
        super().setUp()
        self.other = None

    def tearDown(self):
        terminate(self.other)
        super().tearDown()

    def activate_another_window(self):
        title = f"another program {id(self)}"
        self.other = subprocess.Popen(
            ["xmessage", "-title", title, "-geometry", "+700+500", title],
            env=self.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        other = wait_for(lambda: self.display.run("xdotool", "search", "--name", title).split(),
                         what="the other program's window")[-1]
        wait_for(lambda: "IsViewable" in self.display.run("xwininfo", "-id", other),
                 what="the other program's window on screen")
        self.display.xdotool("windowactivate", "--sync", other)
        return other

    def active_window(self):
        out = self.display.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
        return int(out.split()[-1], 16) if "0x" in out else None

    def shown_tooltips(self, widget, main):
        tips = []
        for w in widget.windows():
            if w == main or "IsViewable" not in self.display.run("xwininfo", "-id", w):
                continue
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.display.run("xprop", "-id", w,
                                                                 "_NET_WM_WINDOW_TYPE"):
                tips.append(w)
        return tips

    def test_each_tooltip_shows_on_hover(self):
        widget = self.start()
        main = widget.window()
        other = self.activate_another_window()
        self.assertEqual(self.active_window(), int(other), "the other window is not active")
        for element in TOOLTIP_CAPTIONS:
            with self.subTest(caption=element):
                self.display.move_pointer(*widget.point(*FORM_SPOT))
                wait_for(lambda: not self.shown_tooltips(widget, main), timeout=5,
                         what="the last tooltip to go")
                x, y = widget.point(*centre(element))
                self.display.move_pointer(x - 2, y)
                self.display.move_pointer(x, y)
                wait_for(lambda: self.shown_tooltips(widget, main), timeout=5,
                         what=f"the tooltip of {element}")
                # hovering did not make the widget the active window
                self.assertEqual(self.active_window(), int(other))


def context_switches(pid):
    """How often every thread of the process has been switched out so far: each time it went
    to sleep, and so each time it was woken again."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            status = (task / "status").read_text()
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread of Qt's that ended between the listing and the read
        for line in status.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


class Unseen(WidgetTestCase):
    """While the window cannot be seen nothing wakes the program; seen again, the ticker is
    where it would be had it scrolled on all along."""

    def take_away(self, window):
        self.display.xdotool("windowunmap", "--sync", window)

    def bring_back(self, window):
        self.display.xdotool("windowmap", "--sync", window)

    def viewable(self, window):
        return "IsViewable" in self.display.run("xwininfo", "-id", window)

    def taken_away(self, window):
        return not self.viewable(window)

    def seen_again(self, window):
        return self.viewable(window)

    def ticker_edge(self, widget):
        """The right-most column of the ticker's text, and when it was read (the screen is read
        somewhere between the two times)."""
        before = time.monotonic()
        strip = widget.grab(0, 120, 563, 17)
        columns = text_columns(strip)
        return (columns[-1] if columns else None), before, time.monotonic()

    def test_ticker_goes_on_unseen_and_nothing_runs(self):
        widget = self.start()
        window = widget.window()
        # The ticker's text in view near the left edge, with room to go on before it wraps.
        edge, first, read = wait_for(lambda: (lambda e: e if e[0] and 20 < e[0] < 120 else None)(
            self.ticker_edge(widget)), timeout=30, what="the ticker near the left edge")
        self.take_away(window)
        wait_for(lambda: self.taken_away(window), timeout=10, what="the window taken away")
        time.sleep(0.3)  # the last repaint and the window system's events die down
        switches = context_switches(widget.pid)
        time.sleep(1.5)
        woken = context_switches(widget.pid) - switches
        self.bring_back(window)
        wait_for(lambda: self.seen_again(window), timeout=10, what="the window shown again")
        edge_again, before, after = wait_for(
            lambda: (lambda e: e if e[0] else None)(self.ticker_edge(widget)), timeout=10,
            what="the ticker on screen again")
        # Scrolling on all along, the text moved on by the time between the two readings. What
        # the screen shows may lag behind the program on a busy machine: 0.3 s either way
        # still tells this from a ticker that stood still while unseen (2 s and more).
        lag = 0.3
        lowest = edge + (before - read - lag) * TICKER_PX_PER_S - 3
        highest = edge + (after - first + lag) * TICKER_PX_PER_S + 3
        self.assertTrue(lowest <= edge_again <= highest,
                        f"the ticker's text ends at {edge_again} after being unseen; expected "
                        f"{lowest:.0f} to {highest:.0f} (it ended at {edge} before)")
        # A timer running unseen would wake it 60 to 70 times a second.
        self.assertLess(woken, 8, f"woken {woken} times in 1.5 s unseen")


class UnseenMinimised(Unseen):
    """The same, minimised by a window manager."""

    window_manager = True

    def take_away(self, window):
        self.display.xdotool("windowminimize", "--sync", window)

    def bring_back(self, window):
        self.display.xdotool("windowactivate", "--sync", window)


class UnseenCovered(Unseen):
    """The same, while another window covers it wholly: with no compositor X11 says so."""

    def setUp(self):
        super().setUp()
        self.cover = None
        self.addCleanup(lambda: terminate(self.cover))

    def take_away(self, window):
        x, y, width, height = self.widgets[0].geometry()
        title = f"cover {id(self)}"
        # Mapped after the widget, with no window manager, it lies above it.
        self.cover = subprocess.Popen(
            ["xmessage", "-title", title, "-geometry",
             f"{width + 40}x{height + 40}+{max(0, x - 20)}+{max(0, y - 20)}", title],
            env=self.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cover_window = wait_for(
            lambda: self.display.run("xdotool", "search", "--name", title).split(),
            what="the covering window")[-1]

    def taken_away(self, window):
        return self.viewable(self.cover_window)

    def bring_back(self, window):
        terminate(self.cover)

    def seen_again(self, window):
        return self.cover.poll() is not None and not self.display.run(
            "xdotool", "search", "--name", f"cover {id(self)}").split()


class UnseenOnAnotherDesktop(Unseen):
    """The same, while the window is on a desktop other than the one shown: the widget asks for
    every desktop, and a window manager's own menu may still send it to one."""

    window_manager = True

    def take_away(self, window):
        self.display.xdotool("set_desktop_for_window", window, "1")

    def bring_back(self, window):
        self.display.xdotool("set_desktop_for_window", window, "0")


if __name__ == "__main__":
    unittest.main()
