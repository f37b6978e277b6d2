"""The widget comes back where it was left by "Move", always wholly on a screen that exists."""

import configparser
import unittest
from pathlib import Path

from harness import BINARY, Display, ProgramDisplay, WidgetTestCase, wait_for

SIZE = (563, 140)


def stored_place(home):
    """The place in the store as (left, top), or None."""
    raw = home.read_store()
    if raw is None:
        return None
    store = configparser.ConfigParser(interpolation=None)
    store.read_string(raw.decode())
    if not store.has_option("Window", "Left") or not store.has_option("Window", "Top"):
        return None
    return int(store["Window"]["Left"]), int(store["Window"]["Top"])


def wholly_on(geometry, screen):
    x, y, width, height = geometry
    left, top, screen_width, screen_height = screen
    return (left <= x and top <= y and x + width <= left + screen_width and
            y + height <= top + screen_height)


class PositionCases:
    """Cases that run on one screen, with or without a window manager."""

    def drag(self, widget, button, by, steps=6):
        """Drags "Move" with the button by (dx, dy) and returns where the window was left."""
        widget.drag_move(button, [(by[0] * step // steps, by[1] * step // steps)
                                  for step in range(1, steps + 1)])
        left_at = tuple(widget.geometry()[:2])
        # A window manager's word of where it put the window can reach the program after the
        # test has seen the window there; the program stores the place once it has heard.
        wait_for(lambda: stored_place(widget.home) == left_at, timeout=30,
                 what=f"the place {left_at} in the store")
        return left_at

    def end_with_x(self, widget):
        widget.click("Label5")
        self.assertEqual(widget.wait(10), 0)

    def test_reopens_where_move_left_it(self):
        for button, target in ((1, (300, 200)), (3, (520, 430))):
            with self.subTest(button=button):
                widget = self.start()
                widget.window()
                x0, y0, _, _ = widget.geometry()
                left_at = self.drag(widget, button, (target[0] - x0, target[1] - y0))
                self.end_with_x(widget)
                self.assertEqual(stored_place(self.home), left_at)
                again = self.start()
                again.window()
                x, y, _, _ = again.geometry()
                self.assertAlmostEqual(x, left_at[0], delta=1)
                self.assertAlmostEqual(y, left_at[1], delta=1)
                self.end_with_x(again)

    def test_nonsense_or_no_place_opens_as_today(self):
        plain = self.start()
        plain.window()
        as_today = plain.geometry()
        plain.kill()
        settings = "[Settings]\nSaveInText1=4\nSaveInText2=7\nSaveInText3=12\n"
        # clang-format off
        stores = {
            "only the settings":      settings,
            "not numbers":            settings + "[Window]\nLeft=abc\nTop=ten\n",
            "only one of the two":    settings + "[Window]\nLeft=300\n",
            "a fraction":             settings + "[Window]\nLeft=30.5\nTop=20\n",
            "huge":                   settings + "[Window]\nLeft=99999\nTop=88888\n",
            "beyond any integer":     settings + "[Window]\nLeft=123456789012345\nTop=5\n",
            "far left of the screen": settings + "[Window]\nLeft=-5000\nTop=-4000\n",
            "a list":                 settings + "[Window]\nLeft=1, 2\nTop=3\n",
        }
        for name, text in stores.items():
            with self.subTest(store=name):
                self.home.write_store(text)
                before = self.home.read_store()
                widget = self.start()
                widget.window()
                self.assertEqual(widget.geometry(), as_today)
                self.end_with_x(widget)
                self.assertEqual(self.home.read_store(), before, "the store was changed")

    def test_only_a_move_is_stored(self):
        # a start, the colour panel and "X" leave no place behind
        widget = self.start()
        widget.window()
        widget.open_panel()
        widget.close_panel()
        self.end_with_x(widget)
        self.assertIsNone(self.home.read_store())


class PositionWithoutManager(PositionCases, WidgetTestCase):
    def test_stored_in_logical_pixels(self):
        self.home.write_store("[Window]\nLeft=30\nTop=60\n")
        widget = self.start(display=ProgramDisplay(self.display, QT_SCALE_FACTOR="2"))
        wait_for(lambda: widget._mapped_main_window(width=2 * SIZE[0]), what="the doubled window")
        info = self.display.run("xwininfo", "-id", widget._mapped_main_window(width=2 * SIZE[0]))
        self.assertIn("Absolute upper-left X:  60", info)
        self.assertIn("Absolute upper-left Y:  120", info)


class PositionWithManager(PositionCases, WidgetTestCase):
    window_manager = True


class AcrossScreens(WidgetTestCase):
    """Displays of their own for each layout; the store is carried from one to the next."""

    @classmethod
    def setUpClass(cls):
        if not BINARY or not Path(BINARY).exists():
            raise unittest.SkipTest("HALVORA_BIN does not name the built program")
        cls.display = None  # each test starts the layouts it needs

    @classmethod
    def tearDownClass(cls):
        pass

    def setUp(self):
        super().setUp()
        self.displays = []

    def tearDown(self):
        super().tearDown()
        for display in self.displays:
            display.stop()

    def use(self, screens, window_manager=False):
        self.display = Display(screens=screens, window_manager=window_manager)
        self.displays.append(self.display)
        return self.display

    def screens_of(self, display):
        text = display.run("xrandr", "--listmonitors")
        found = []
        for line in text.splitlines()[1:]:
            size, position = line.split()[2].split("+", 1)
            width, height = (int(part.split("/")[0]) for part in size.split("x"))
            left, top = (int(n) for n in position.split("+"))
            found.append((left, top, width, height))
        return found

    drag = PositionCases.drag
    end_with_x = PositionCases.end_with_x

    def test_left_on_the_second_screen_opens_on_the_first(self):
        self.use(["1920x1080", "1024x768"])
        widget = self.start()
        widget.window()
        left_at = self.drag(widget, 3, (2100, 300), steps=10)
        self.assertGreaterEqual(left_at[0], 1920)
        self.end_with_x(widget)
        self.assertEqual(stored_place(self.home), left_at)

        one = self.use(["1920x1080"])
        again = self.start()
        again.window()
        self.assertTrue(wholly_on(again.geometry(), (0, 0, 1920, 1080)), again.geometry())
        self.assertEqual(again.geometry()[1], left_at[1], "the height it was left at is kept")

    def test_left_near_the_far_corner_opens_wholly_visible_on_a_smaller_screen(self):
        for window_manager in (False, True):
            with self.subTest(window_manager=window_manager):
                self.use(["1920x1080"], window_manager)
                widget = self.start()
                widget.window()
                left_at = self.drag(widget, 1, (1920 - SIZE[0] - 20 - widget.geometry()[0],
                                                1080 - SIZE[1] - 10 - widget.geometry()[1]))
                self.end_with_x(widget)
                self.assertEqual(stored_place(self.home), left_at)

                self.use(["1024x768"], window_manager)
                again = self.start()
                again.window()
                self.assertEqual(again.geometry(), (1024 - SIZE[0], 768 - SIZE[1]) + SIZE)
                self.end_with_x(again)
                # the rescue is not stored: with the large screen back it is where it was left
                self.assertEqual(stored_place(self.home), left_at)

    def test_running_widget_stays_on_a_screen_that_goes_away(self):
        display = self.use(["1920x1080", "1024x768"])
        widget = self.start()
        widget.window()
        left_at = self.drag(widget, 1, (2100, 300), steps=10)
        self.assertTrue(wholly_on(widget.geometry(), self.screens_of(display)[1]))
        display.run("xrandr", "--delmonitor", "S1", check=True)
        wait_for(lambda: wholly_on(widget.geometry(), (0, 0, 1920, 1080)), timeout=10,
                 what="the widget on the remaining screen")
        # the rescue is not the user's choice, also when "X" follows at once
        self.end_with_x(widget)
        self.assertEqual(stored_place(self.home), left_at)

    def test_running_widget_stays_on_a_screen_that_shrinks(self):
        # a panel of 380 pixels appears along the bottom of the only screen
        display = self.use(["1920x1080"])
        widget = self.start()
        widget.window()
        left_at = self.drag(widget, 1, (1300 - widget.geometry()[0], 900 - widget.geometry()[1]))
        display.run("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                    "0, 0, 1920, 700", check=True)
        wait_for(lambda: widget.geometry()[:2] == (left_at[0], 700 - SIZE[1]), timeout=10,
                 what="the widget above the panel")
        self.end_with_x(widget)
        self.assertEqual(stored_place(self.home), left_at)


if __name__ == "__main__":
    unittest.main()
