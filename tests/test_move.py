"""Dragging "Move" with each button: the window follows the pointer while that button is held."""

import unittest

from harness import WidgetTestCase, assert_stays

# Where the pointer goes while the button is held, from the press on "Move".
DRAG = [(4, 2), (60, 30), (150, 80)]
# Where it goes after the release: the window must not come along.
AFTER = [(200, 110), (320, 190)]


class MoveCases:
    def test_follows_while_held_and_stays_after_the_release(self):
        for button in (1, 2, 3):
            with self.subTest(button=button):
                widget = self.start()
                widget.window()
                (px, py), _ = widget.drag_move(button, DRAG)
                released_at = widget.geometry()[:2]
                for dx, dy in AFTER:
                    self.display.move_pointer(px + dx, py + dy)
                assert_stays(lambda: widget.geometry()[:2] == released_at, 0.5,
                             f"the window left where button {button} was released")
                # and a later press elsewhere is an ordinary click, not the end of a move
                widget.click("Label6")
                assert_stays(lambda: widget.geometry()[:2] == released_at, 0.3,
                             "the window left where it was released, after a click")
                widget.kill()


class MoveWithoutManager(MoveCases, WidgetTestCase):
    pass


class MoveWithManager(MoveCases, WidgetTestCase):
    window_manager = True


if __name__ == "__main__":
    unittest.main()
