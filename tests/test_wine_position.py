"""The Windows program under Wine on Xvfb comes back where "Move" left it, from the registry,
always wholly on a screen that exists."""

import subprocess
import unittest

from harness import NOTICE_TITLE, Display, assert_stays, centre
from wine_harness import SETTINGS_KEY, WineTestCase, WineWidget

WINDOW_KEY = r"HKCU\Software\Halvora\Halvora\Window"
SIZE = (563, 140)
SETTINGS = {"SaveInText1": "4", "SaveInText2": "7", "SaveInText3": "12"}


class WinePositionCase(WineTestCase):
    def values(self, key):
        return self.prefix.values(self.display, key)

    def stored_place(self):
        """The place in the registry as (left, top), or None."""
        window = self.values(WINDOW_KEY)
        if set(window) != {"Left", "Top"}:
            return None
        self.assertEqual({kind for kind, _ in window.values()}, {"REG_SZ"}, window)
        return int(window["Left"][1]), int(window["Top"][1])

    def reg_add(self, key, name, kind, data):
        self.prefix.reg(self.display, "add", key, "/v", name, "/t", kind, "/d", data, "/f")
        self.assertIn(name, self.values(key), f"reg add {key} /v {name}")

    def write_settings(self):
        for name, data in SETTINGS.items():
            self.reg_add(SETTINGS_KEY, name, "REG_SZ", data)

    def start_on(self, display):
        widget = WineWidget(display, self.prefix)
        self.widgets.append(widget)
        return widget

    def hand_to_manager(self, widget):
        """Has Wine give the window to the window manager before a drag is measured.

        Wine does that at the first move after the window became active: it unmaps the window
        and maps it again, which ends the X grab of a drag in progress, and now and then it
        then misses where the manager put it (it takes the window to be at 0,0). A short move
        with the right button gets that done; a move to where the window is then has the
        manager tell Wine again where that is."""
        display = widget.display
        px, py = widget.point(*centre("Label34"))
        display.move_pointer(px, py)
        display.xdotool("mousedown", "3")
        try:
            display.move_pointer(px + 4, py + 4)
            display.move_pointer(px, py)
        finally:
            display.xdotool("mouseup", "3")
        self.wait(lambda: "window state" in widget.prop("WM_STATE"), "the window manager")
        x, y, _, _ = widget.geometry()
        display.xdotool("windowmove", widget.window(), str(x), str(y))
        self.wait(lambda: (self.prefix.probe(display, "window", "Form1") or {}).get("place") ==
                  f"{x},{y}", f"Windows to see the window at {x},{y}")

    def drag(self, widget, button, target):
        """Drags "Move" with the button until the window is at target and returns where the
        window was left.

        Without a window manager Wine's move loop holds no grab on the X pointer: it sees the
        pointer only while it is over the window, so no step may take it past the window's
        edge (the caption's centre is 16 pixels from the top)."""
        display = widget.display
        if display.manager:
            self.hand_to_manager(widget)
        x0, y0, _, _ = widget.geometry()
        by = (target[0] - x0, target[1] - y0)
        steps = max(1, -(-max(abs(by[0]), abs(by[1])) // 8))
        # Windows' own move loop measures from where the pointer is when it starts. Wine hands
        # a window manager's window to the manager's own move, which measures from the press.
        moving = (lambda: (self.prefix.probe(display, "window", "Form1") or {}).get(
            "moving") == "1") if button == 1 and not display.manager else None
        try:
            widget.drag_move(button, [(by[0] * step // steps, by[1] * step // steps)
                                      for step in range(1, steps + 1)],
                             started=moving, timeout=15)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{self.output()}") from None
        return widget.geometry()[:2]

    def stop_all(self):
        """Ends every copy that a failed case left running, which would hold the one-copy lock."""
        for widget in self.widgets:
            widget.kill()

    def end_with_x(self, widget):
        widget.click("Label5")
        self.assertEqual(widget.wait(30), 0, self.output())

    def wine_ended(self, display):
        """Waits for the prefix's Wine server, and with it Wine's desktop process, to end. Both
        outlive the last program by a few seconds, and the desktop process belongs to the
        display it started on: a copy started on another display meanwhile never draws."""
        subprocess.run(["wineserver", "-w"], env=self.prefix.env(display), timeout=60,
                       capture_output=True)


class WinePosition(WinePositionCase):
    def test_reopens_where_move_left_it(self):
        for button, target in ((1, (300, 200)), (3, (520, 430))):
            with self.subTest(button=button):
                self.stop_all()
                widget = self.start()
                widget.window()
                left_at = self.drag(widget, button, target)
                self.assertEqual(left_at, target)
                # The left button's move is stored once the window has come to rest.
                self.wait(lambda: self.stored_place() == left_at, "the place in the registry")
                self.end_with_x(widget)
                self.assertEqual(self.stored_place(), left_at)
                self.assertEqual(self.values(SETTINGS_KEY), {}, "a move wrote a setting")
                again = self.start()
                again.window()
                x, y, _, _ = again.geometry()
                self.assertAlmostEqual(x, left_at[0], delta=1, msg=self.output())
                self.assertAlmostEqual(y, left_at[1], delta=1, msg=self.output())
                self.end_with_x(again)

    def test_hand_edited_place_in_the_registry(self):
        # Values put in by hand with `reg add`: numbers are taken as they are, in text or as a
        # DWORD; anything else opens the widget where Wine puts it, as with no place at all.
        plain = self.start()
        plain.window()
        as_today = plain.geometry()
        self.end_with_x(plain)
        # clang-format off
        cases = {
            "only the settings":      [],
            "not numbers":            [("Left", "REG_SZ", "abc"), ("Top", "REG_SZ", "ten")],
            "only one of the two":    [("Left", "REG_SZ", "300")],
            "a fraction":             [("Left", "REG_SZ", "30.5"), ("Top", "REG_SZ", "20")],
            "huge":                   [("Left", "REG_SZ", "99999"), ("Top", "REG_SZ", "88888")],
            "beyond any integer":     [("Left", "REG_SZ", "123456789012345"),
                                       ("Top", "REG_SZ", "5")],
            "far left of the screen": [("Left", "REG_SZ", "-5000"), ("Top", "REG_SZ", "-4000")],
            "a huge QWORD":           [("Left", "REG_QWORD", "0x100000000"),
                                       ("Top", "REG_SZ", "20")],
            "binary":                 [("Left", "REG_BINARY", "3330"), ("Top", "REG_SZ", "20")],
            "a list":                 [("Left", "REG_MULTI_SZ", "1\\02"), ("Top", "REG_SZ", "3")],
            "DWORD numbers":          [("Left", "REG_DWORD", "300"), ("Top", "REG_DWORD", "200")],
        }
        # clang-format on
        for name, values in cases.items():
            with self.subTest(store=name):
                self.stop_all()
                self.prefix.reg(self.display, "delete", WINDOW_KEY, "/f")
                self.assertEqual(self.values(WINDOW_KEY), {}, "reg delete")
                self.write_settings()
                for value in values:
                    self.reg_add(WINDOW_KEY, *value)
                before = (self.values(SETTINGS_KEY), self.values(WINDOW_KEY))
                widget = self.start()
                widget.window()
                expected = (300, 200) + SIZE if name == "DWORD numbers" else as_today
                self.assertEqual(widget.geometry(), expected, self.output())
                self.end_with_x(widget)
                self.assertEqual((self.values(SETTINGS_KEY), self.values(WINDOW_KEY)), before,
                                 "the store was changed")
                self.assertEqual(self.values(SETTINGS_KEY),
                                 {k: ("REG_SZ", v) for k, v in SETTINGS.items()})

    def test_a_start_and_x_store_no_place(self):
        widget = self.start()
        widget.window()
        # a place coming to rest after the start would be stored within this time
        assert_stays(lambda: self.values(WINDOW_KEY) == {}, 0.5, "no place stored")
        self.end_with_x(widget)
        self.assertEqual(self.values(WINDOW_KEY), {})


class WinePositionWithManager(WinePosition):
    window_manager = True


class WineLogOff(WinePositionCase):
    def test_log_off_ends_the_widget_as_x_does(self):
        widget = self.start()
        widget.window()
        left_at = self.drag(widget, 3, (300, 200))
        self.wait(lambda: self.stored_place() == left_at, "the place in the registry")
        pid = int(self.prefix.probe(self.display, "window", "Form1")["pid"])
        # Wine ends the session as Windows does: WM_QUERYENDSESSION and WM_ENDSESSION to every
        # window, then it kills what has not ended by itself, and its trace says so.
        log_off = subprocess.run(["wine", "wineboot", "--end-session", "--shutdown"],
                                 env=self.prefix.env(self.display, WINEDEBUG="trace+wineboot"),
                                 capture_output=True, timeout=120)
        trace = log_off.stderr.decode(errors="replace")
        self.assertIn("WM_ENDSESSION", trace, "wineboot traced nothing")
        self.assertNotIn(f"terminating process {pid:04x}", trace,
                         "the widget did not end by itself")
        self.assertEqual(widget.wait(30), 0, self.output())
        self.assertEqual(self.stored_place(), left_at)
        self.assertEqual(self.values(SETTINGS_KEY), {}, "the log-off wrote a setting")

        again = self.start()
        again.window()
        self.assertEqual(again.geometry()[:2], left_at, self.output())
        self.assertEqual(again.windows(NOTICE_TITLE), [], "the log-off left the lock behind")
        self.end_with_x(again)


class WineAcrossScreens(WinePositionCase):
    """Displays of their own for each screen size; the prefix, and so the registry, is kept."""

    def use(self, *screens, window_manager=False):
        display = Display(screens=list(screens), window_manager=window_manager)
        self.addCleanup(display.stop)
        return display

    def test_left_near_the_far_corner_opens_wholly_visible_on_a_smaller_screen(self):
        for window_manager in (False, True):
            with self.subTest(window_manager=window_manager):
                self.stop_all()
                self.prefix.reg(self.display, "delete", WINDOW_KEY, "/f")
                self.assertEqual(self.values(WINDOW_KEY), {}, "reg delete")
                large = self.use("1920x1080", window_manager=window_manager)
                widget = self.start_on(large)
                widget.window()
                target = (1920 - SIZE[0] - 20, 1080 - SIZE[1] - 10)
                left_at = self.drag(widget, 3, target)
                self.assertEqual(left_at, target)
                self.end_with_x(widget)
                self.assertEqual(self.stored_place(), left_at)
                self.wine_ended(large)

                small = self.use("1024x768", window_manager=window_manager)
                again = self.start_on(small)
                again.window()
                self.assertEqual(again.geometry(), (1024 - SIZE[0], 768 - SIZE[1]) + SIZE,
                                 self.output())
                self.end_with_x(again)
                # the rescue is not stored: with the large screen back it is where it was left
                self.assertEqual(self.stored_place(), left_at)
                self.wine_ended(small)

                back = self.start_on(self.use("1920x1080", window_manager=window_manager))
                back.window()
                self.assertEqual(back.geometry()[:2], left_at, self.output())
                self.end_with_x(back)
                self.wine_ended(back.display)

    def place_by_hand(self, left, top):
        self.reg_add(WINDOW_KEY, "Left", "REG_SZ", str(left))
        self.reg_add(WINDOW_KEY, "Top", "REG_SZ", str(top))

    def test_left_on_the_second_screen_opens_on_the_first(self):
        two = self.use("1920x1080", "1024x768")
        self.place_by_hand(2100, 300)
        widget = self.start_on(two)
        widget.window()
        self.assertEqual(widget.geometry()[:2], (2100, 300), self.output())
        self.end_with_x(widget)
        self.wine_ended(two)

        again = self.start_on(self.use("1920x1080"))
        again.window()
        self.assertEqual(again.geometry(), (1920 - SIZE[0], 300) + SIZE, self.output())

    @unittest.skip("Wine takes its monitors from RandR's outputs, not from its monitors: on "
                   "the two-screen display (one output, two RandR monitors) Windows programs "
                   "see a single 2944 x 1080 monitor, and a place below the shorter screen "
                   "lies on it; Qt on X11 sees both (tests/test_position.py)")
    def test_below_the_shorter_second_screen_moves_up_onto_it(self):
        two = self.use("1920x1080", "1024x768")
        self.place_by_hand(2200, 900)
        widget = self.start_on(two)
        widget.window()
        self.assertEqual(widget.geometry(), (2200, 768 - SIZE[1]) + SIZE, self.output())


if __name__ == "__main__":
    unittest.main()
