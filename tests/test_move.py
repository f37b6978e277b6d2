"""Dragging "Move" with each button: the window follows the pointer while that button is held,
and a click whose press and release come together moves nothing. Without a window manager and
under each of the desktops' window managers."""

import unittest

from harness import FORM_SPOT, WidgetTestCase, assert_stays, centre, under_each_window_manager, \
    wait_for

# Where the pointer goes while the button is held, from the press on "Move".
DRAG = [(4, 2), (60, 30), (150, 80)]
# Where it goes after the release: the window must not come along.
AFTER = [(200, 110), (320, 190)]


class MoveCases:
    def for_each_button(self, case):
        """Runs case(widget, button) for each button, each on a copy of its own that ends with
        it, so that the next starts alone."""
        for button in (1, 2, 3):
            with self.subTest(button=button):
                # away from the screen's edges, to which xfwm4 snaps a window that it moves;
                # openbox is left to place it, as it let a press on a window that it opened at
                # the program's own place go by now and then (the window then never moved)
                if self.display.manager_name != "openbox":
                    self.home.write_store("[Window]\nLeft=200\nTop=150\n")
                widget = self.start()
                try:
                    widget.window()
                    if self.window_manager:
                        self.activate(widget)
                    case(widget, button)
                finally:
                    widget.kill()

    def activate(self, widget):
        """Clicks the widget's background and waits until the window manager has made it the
        active window. openbox does not activate a window that opens at a place of its own,
        and takes the first press on it for its click to focus: a move asked for during that
        press was seen not to start, once in some sixteen drags on a loaded machine."""
        widget.click_at(*FORM_SPOT)
        active = lambda: "%#x" % int(widget.window()) in \
            self.display.root_property("_NET_ACTIVE_WINDOW")
        wait_for(active, timeout=15, what="the widget to be the active window")

    @staticmethod
    def at_rest(widget):
        """Where the window is once it has stayed put a moment, the pointer resting: mutter
        applies a motion that came before the release a little after it."""
        last = []

        def rested():
            now = widget.geometry()[:2]
            same = last and last[-1] == now
            last.append(now)
            return now if same else None
        return wait_for(rested, timeout=15, interval=0.3, what="the window to come to rest")

    def test_follows_while_held_and_stays_after_the_release(self):
        def case(widget, button):
            (px, py), _ = widget.drag_move(button, DRAG)
            released_at = self.at_rest(widget)
            for dx, dy in AFTER:
                self.display.move_pointer(px + dx, py + dy)
            assert_stays(lambda: widget.geometry()[:2] == released_at, 0.5,
                         f"the window left where button {button} was released")
            # and a later press elsewhere is an ordinary click, not the end of a move
            widget.click("Label6")
            assert_stays(lambda: widget.geometry()[:2] == released_at, 0.3,
                         "the window left where it was released, after a click")
        self.for_each_button(case)

    def test_a_quick_click_moves_nothing(self):
        # press and release sent together, as a touchpad's tap or a clicking tool sends them:
        # the release may come before the window manager's move has begun
        def case(widget, button):
            # the window manager's move, asked for the left button's press, loses the race
            # only some of the times
            for _ in range(10 if button == 1 else 2):
                at = widget.geometry()[:2]
                px, py = widget.point(*centre("Label34"))
                widget.click_at(*centre("Label34"), button=button)
                for dx, dy in AFTER:
                    self.display.move_pointer(px + dx, py + dy)
                assert_stays(lambda: widget.geometry()[:2] == at, 0.5,
                             f"the window where it was before the click of button {button}")
        self.for_each_button(case)


class MoveWithoutManager(MoveCases, WidgetTestCase):
    pass


under_each_window_manager(MoveCases, WidgetTestCase, globals())


if __name__ == "__main__":
    unittest.main()
