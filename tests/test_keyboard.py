"""The widget worked with the keyboard alone, as a screen reader's user works it.

Keys go in through xdotool; where the focus is and what the fields read comes back through
AT-SPI, as a screen reader hears it.
"""

import re
import shutil
import unittest

from harness import COLOURS, FORM_SPOT, RECTS, ProgramDisplay, Widget, WidgetTestCase, \
    another_program, assert_stays, wait_for
from test_accessibility import HOURS_AT_PLUS_3, TOOLTIPS, Reader, ScreenReaderTestCase, \
    focused, named, panel_shown, session_hours, showing
from test_position import stored_place
from test_wayland import WestonOnX, centre

# The commands as a screen reader tells them apart: (name, description).
SELECT_TIME = ("Select Time", TOOLTIPS["Select Time"])
ZONE_LIST = ("Time zone", "")
LAST_SITTINGS = ("Last Sittings", TOOLTIPS["Last Sittings"])
COLOUR = ("Color", TOOLTIPS["Color"])
MOVE = ("Move", TOOLTIPS["Move"])
QUIT = ("X", "Quit Halvora")
PANEL_CLOSE = ("X", "Close the colour panel")
SQUARES = [(f"{kind} colour: {colour}", "") for kind in ("Back", "Text") for colour in COLOURS]
FIRST_ENTRY = ("GMT: 00.00", "")

# A tour of the commands by key, from a click on the window's background: each key and where
# the focus is after it.
TOUR = [
    ("Tab", LAST_SITTINGS),  # the zone list is hidden: Tab passes it by
    ("Tab", COLOUR),
    ("Tab", MOVE),
    ("Tab", QUIT),
    ("Tab", SELECT_TIME),  # round again
    ("shift+Tab", QUIT),
    ("Tab", SELECT_TIME),
    ("Return", FIRST_ENTRY),  # the list opens with the focus in its drop-down
    ("Escape", SELECT_TIME),  # the drop-down closes, the list stays shown
    ("Tab", ZONE_LIST),  # reached while it is shown
    ("Tab", LAST_SITTINGS),
    ("Tab", COLOUR),
    ("Return", SQUARES[0]),  # the panel opens with the focus on its first square
    *[("Tab", square) for square in SQUARES[1:]],
    ("Tab", PANEL_CLOSE),
    ("Tab", SELECT_TIME),  # " Color", "Move" and "X" lie under the open panel
    ("Tab", ZONE_LIST),
    ("shift+Tab", SELECT_TIME),
    ("shift+Tab", PANEL_CLOSE),
    ("Return", COLOUR),  # the panel closes and the focus goes back to what opened it
    ("Tab", MOVE),
]

# GMT +1, centre by centre: open, close
HOURS_AT_PLUS_1 = ["14:00", "22:00", "09:00", "17:00", "23:00", "07:00", "01:00", "09:00"]


class KeyboardCases:
    def start_with_keyboard(self):
        """Starts the widget and gives it the keyboard by a click on its background."""
        widget, reader, _ = self.start_read()
        widget.click_at(*FORM_SPOT)
        reader.wait_tree(lambda t: focused(t) == [SELECT_TIME], what="the focus on Select Time")
        return widget, reader

    def keys(self, *keys):
        self.display.xdotool("key", "--delay", "50", *keys)

    def test_tab_reaches_every_command_in_reading_order(self):
        widget, reader = self.start_with_keyboard()
        for step, (key, expected) in enumerate(TOUR):
            with self.subTest(step=step, key=key, expected=expected):
                self.keys(key)
                reader.wait_tree(lambda t: focused(t) == [expected],
                                 what=f"the focus on {expected} after {key}")

    def test_a_zone_is_chosen_with_the_keyboard(self):
        widget, reader = self.start_with_keyboard()
        self.keys("Return")  # applies no zone yet and opens the list
        reader.wait_tree(lambda t: focused(t) == [FIRST_ENTRY], what="the open drop-down")
        self.keys("Home", "Down", "Return")  # chooses GMT +1 and goes back to "Select Time"
        reader.wait_tree(lambda t: focused(t) == [SELECT_TIME], what="the focus back")
        self.keys("Return")  # applies it and closes the list
        tree = reader.wait_tree(lambda t: session_hours(t) == HOURS_AT_PLUS_1,
                                what="the GMT +1 hours")
        self.assertFalse(any(showing(item) for item in named(tree, "Time zone")))
        wait_for(lambda: b"SaveInText3=9" in (self.home.read_store() or b""), timeout=10,
                 what="the stored zone code 9")

    def test_enter_enter_enter_keeps_the_saved_zone(self):
        # After a restart with GMT +3 saved: the list opens on it, Enter there chooses what was
        # heard, and the next Enter applies it, storing the code that was there
        for restored in (False, True):
            with self.subTest(restored=restored):
                self.home.write_store("[Settings]\nSaveInText3=11\n")
                widget, reader = self.start_with_keyboard()
                if restored:  # the zone in use, restored, is what the list opens on
                    self.keys("Tab", "Return", "shift+Tab")
                    reader.wait_tree(lambda t: session_hours(t) == HOURS_AT_PLUS_3 and
                                     focused(t) == [SELECT_TIME], what="the restored zone")
                self.keys("Return")
                reader.wait_tree(lambda t: focused(t) == [("GMT: +3", "")],
                                 what="the drop-down open on the saved zone")
                self.keys("Return")
                reader.wait_tree(lambda t: focused(t) == [SELECT_TIME], what="the focus back")
                self.keys("Return")
                reader.wait_tree(lambda t: session_hours(t) == HOURS_AT_PLUS_3,
                                 what="the GMT +3 hours")
                self.assertIn(b"SaveInText3=11", self.home.read_store())
                widget.kill()

    def test_a_choice_is_heard_and_its_square_checked(self):
        widget, reader = self.start_with_keyboard()
        self.keys("Tab", "Tab", "Return")
        reader.wait_tree(lambda t: focused(t) == [SQUARES[0]], what="the open panel")
        self.keys(*["Tab"] * 6, "Return")  # back blue
        tree = reader.wait_tree(
            lambda t: any(item["role"] == "notification" and showing(item) and
                          item["name"] == "Back colour: blue in use" for item in t),
            what="the choice announced")
        self.assertIn("checked", named(tree, "Back colour: blue")[0]["states"])
        self.assertEqual(focused(tree), [SQUARES[6]])

    def test_escape_leaves_the_list_without_choosing(self):
        widget, reader = self.start_with_keyboard()
        self.keys("Return")
        reader.wait_tree(lambda t: focused(t) == [FIRST_ENTRY], what="the open drop-down")
        self.keys("Down", "Down", "Escape")
        reader.wait_tree(lambda t: focused(t) == [SELECT_TIME], what="the focus back")
        self.keys("Return")  # nothing was chosen: the placeholders, and nothing stored
        reader.wait_tree(lambda t: session_hours(t) == ["empty"] * 8, what="the placeholders")
        self.assertNotIn(b"SaveInText3", self.home.read_store() or b"")

    def test_escape_closes_the_colour_panel(self):
        widget, reader = self.start_with_keyboard()
        self.keys("Tab", "Tab", "Return")
        reader.wait_tree(lambda t: focused(t) == [SQUARES[0]] and panel_shown(t),
                         what="the open panel")
        self.keys("Escape")
        reader.wait_tree(lambda t: focused(t) == [COLOUR] and not panel_shown(t),
                         what="the panel to close, the focus on Color")

    def test_arrows_on_move_move_the_window_and_the_place_is_kept(self):
        widget, reader = self.start_with_keyboard()
        self.keys("Tab", "Tab", "Tab")
        reader.wait_tree(lambda t: focused(t) == [MOVE], what="the focus on Move")
        x, y, _, _ = widget.geometry()
        # a few pixels a press, ten times as far with Shift
        self.keys("Right", "Right", "Down", "shift+Right", "shift+Down", "Up")
        moved_to = (x + 4 + 4 + 40, y + 4 + 40 - 4)
        wait_for(lambda: widget.geometry()[:2] == moved_to, timeout=10,
                 what=f"the window at {moved_to} (it is at {widget.geometry()[:2]})")
        wait_for(lambda: stored_place(self.home) == moved_to, timeout=30,
                 what=f"the place {moved_to} in the store")
        widget.kill()
        again, _, _ = self.start_read()
        self.assertEqual(again.geometry()[:2], moved_to)

    def test_the_focus_mark_shows_only_while_the_keyboard_is_used(self):
        widget, reader = self.start_with_keyboard()
        rect = RECTS["Label42"]
        unfocused = widget.grab(*rect)
        self.keys("Tab")
        reader.wait_tree(lambda t: focused(t) == [LAST_SITTINGS], what="the focus moved")
        wait_for(lambda: widget.grab(*rect) != unfocused, timeout=10,
                 what="the focus mark on Last Sittings")
        # the mouse takes over: the mark goes, although the focus stays where it was
        widget.click_at(*FORM_SPOT)
        wait_for(lambda: widget.grab(*rect) == unfocused, timeout=10, what="the mark to go")
        self.assertEqual(focused(reader.tree()), [LAST_SITTINGS])


class StartUp(ScreenReaderTestCase):
    """Started by the user, the widget has the keyboard at once, as any program started does,
    and a screen reader hears it; started at login (--background) it leaves the keyboard where
    it is."""

    window_manager = True

    def start_with(self, *args):
        widget = Widget(ProgramDisplay(self.display, **self.bus.program_env()), self.home,
                        args=args)
        self.widgets.append(widget)
        return widget, Reader(self.interpreter, self.bus, widget.pid)

    def active_window(self):
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          self.display.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return int(found.group(1), 16) if found else None

    def test_started_by_the_user_it_has_the_keyboard(self):
        widget, reader = self.start_with()
        window = int(widget.window())
        wait_for(lambda: self.active_window() == window, timeout=20,
                 what="the widget as the active window")
        # what a screen reader is told with no key pressed: the window active, "Select Time"
        # with the focus
        tree = reader.wait_tree(lambda t: focused(t) == [SELECT_TIME], timeout=20,
                                what="the focus on Select Time")
        self.assertEqual([item["states"].count("active") for item in named(tree, "Halvora")
                          if item["role"] == "frame"], [1])

    def test_started_in_the_background_it_leaves_the_keyboard_where_it_is(self):
        other = another_program(self)
        self.display.run("xdotool", "windowactivate", "--sync", other)
        wait_for(lambda: self.active_window() == int(other), timeout=15,
                 what="the other program active")
        widget, reader = self.start_with("--background")
        widget.window()
        reader.wait_tree(lambda t: named(t, "Select Time"), timeout=20,
                         what="the widget in the accessibility registry")
        assert_stays(lambda: self.active_window() == int(other), 2,
                     "the other program active")
        self.assertEqual(focused(reader.tree()), [])


class Keyboard(KeyboardCases, ScreenReaderTestCase):
    pass


class KeyboardWithManager(KeyboardCases, ScreenReaderTestCase):
    window_manager = True


class ReachableCases:
    """A second start while one runs: the notice, and then the running widget has the keyboard."""

    def test_a_second_start_brings_the_running_copy_forward(self):
        first = self.start()
        window = int(first.window())
        # another program has the keyboard meanwhile
        other = another_program(self)
        if self.window_manager:
            self.display.run("xdotool", "windowactivate", "--sync", other)
        self.display.run("xdotool", "windowfocus", "--sync", other)
        wait_for(lambda: self.focus() == int(other), timeout=15,
                 what="the keyboard with the other program")
        unmarked = first.grab(*RECTS["Label17"])
        second = self.start()
        self.assertEqual(second.dismiss_notice(), 0)
        wait_for(lambda: self.focus() == window, timeout=15,
                 what="the running copy to have the keyboard")
        # reached for with the keys: the focus mark shows before any key is pressed
        wait_for(lambda: first.grab(*RECTS["Label17"]) != unmarked, timeout=15,
                 what="the focus mark on Select Time")
        self.assertTrue(first.alive())

    def focus(self):
        out = self.display.run("xdotool", "getwindowfocus")
        return int(out.split()[0]) if out.split() else None


class Reachable(ReachableCases, WidgetTestCase):
    pass


class ReachableWithManager(ReachableCases, WidgetTestCase):
    window_manager = True


@unittest.skipUnless(shutil.which("weston") and shutil.which("xdotool"),
                     "weston or xdotool is not installed")
class ZoneListOnWeston(WestonOnX):
    """Weston keeps the keyboard with the window while its drop-down is open, where KWin and
    mutter give it to the drop-down: Enter in the list must still only choose, as it does there
    and on X11, and the next Enter on "Select Time" apply."""

    def test_enter_in_the_list_chooses_and_the_next_enter_applies(self):
        _, box = self.widget()
        bare = self.pixel(box, *centre("Combo1"))
        list_shown = lambda: self.pixel(box, *centre("Combo1")) != bare
        drop_down_open = lambda: self.box_on_screen() != box
        # a click that changes nothing gives the widget the keyboard, on "Select Time"
        self.click(box, "Label42")
        self.display.xdotool("key", "Return")  # opens the list with the focus in its drop-down
        wait_for(drop_down_open, timeout=15, what="the drop-down open")
        self.display.xdotool("key", "Down", "Return")  # chooses GMT +1 and goes back
        wait_for(lambda: not drop_down_open(), timeout=15, what="the drop-down closed")
        assert_stays(lambda: list_shown() and self.home.read_store() is None, 1,
                     "the list shown, with no zone applied")
        self.display.xdotool("key", "Return")  # applies it and hides the list
        wait_for(lambda: b"SaveInText3=9" in (self.home.read_store() or b""), timeout=15,
                 what="GMT +1 applied and stored")
        wait_for(lambda: not list_shown(), timeout=15, what="the list hidden")


if __name__ == "__main__":
    unittest.main()
