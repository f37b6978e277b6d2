"""The widget under GNOME's mutter on Wayland, nested in an Xvfb of the test's own and read back
by screenshots: "Move" ends at the release of the button that started it, or does not start."""

import shutil
import unittest

from harness import assert_stays, centre, wait_for
from nested import HEIGHT, WIDTH, NestedCompositorCase


@unittest.skipUnless(shutil.which("mutter") and shutil.which("xdotool") and
                     shutil.which("dbus-daemon"), "mutter, xdotool or dbus-daemon is not installed")
class OnMutter(NestedCompositorCase):
    socket_name = "halvora-mutter"

    def compositor_command(self):
        # no XWayland: it would take an X display of its own choosing
        return ["mutter", "--nested", "--wayland", "--no-x11",
                f"--wayland-display={self.socket}"]

    def compositor_env(self):
        return {"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{WIDTH}x{HEIGHT}"}

    def setUp(self):
        super().setUp()
        self.rest_pointer()
        # the desktop is drawn once two looks in a row see the same
        shots = [self.screen()]

        def settled():
            shots.append(self.screen())
            return shots[-1] == shots[-2] and any(shots[-1])
        wait_for(settled, timeout=30, what="mutter's desktop")
        self.bare = shots[-1]

    def box(self):
        self.rest_pointer()
        return self.changed_box(self.bare)

    def drag(self, start, button, by, arrived, what):
        px, py = self.press_move(start, button)
        try:
            self.display.drag_to(px + by[0], py + by[1], arrived, what=what, timeout=30)
        finally:
            self.display.xdotool("mouseup", str(button))
        return px + by[0], py + by[1]

    def test_left_button_moves_until_it_is_released(self):
        self.start()
        start = self.widget_box(self.bare)
        by = (-60, 50)
        wanted = (start[0] + by[0], start[1] + by[1], *start[2:])
        self.drag(start, 1, by, lambda: self.changed_box(self.bare) == wanted,
                  f"the window to follow the pointer to {wanted[:2]}")
        assert_stays(lambda: self.box() == wanted, 1.5, "the window where the button was up")

    def test_other_buttons_never_start_a_move_without_end(self):
        # mutter ends its move at the left button's release alone: a move started with another
        # would go on with the button up
        for button in (2, 3):
            with self.subTest(button=button):
                process = self.start()
                start = self.widget_box(self.bare)
                px, py = self.press_move(start, button)
                for step in range(1, 6):
                    self.display.move_pointer(px + 12 * step, py + 8 * step)
                self.display.xdotool("mouseup", str(button))
                # looked at where the pointer is, which must move on alone
                released = self.changed_box(self.bare)
                self.display.move_pointer(px + 150, py + 120)
                assert_stays(lambda: self.changed_box(self.bare) == released, 1.5,
                             f"the window where button {button} was released")
                # and the next left click is an ordinary one: " Color" opens the panel
                sx, sy = centre("Label24")
                spot = (released[0] + sx, released[1] + sy)
                before = self.pixel(*spot)
                x, y = centre("Label6")
                self.display.move_pointer(released[0] + x, released[1] + y)
                self.display.xdotool("click", "1")
                self.rest_pointer()
                wait_for(lambda: self.pixel(*spot) != before, timeout=15,
                         what="the colour panel after a left click")
                self.assertEqual(self.box(), released)
                process.terminate()
                process.wait(15)
                wait_for(lambda: self.box() is None, timeout=15, what="the bare desktop")

    def pixel(self, x, y):
        pixels = self.screen()
        i = (y * WIDTH + x) * 3
        return tuple(pixels[i:i + 3])


if __name__ == "__main__":
    unittest.main()
