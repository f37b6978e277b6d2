"""The widget under the window managers of the desktops that users have (openbox, XFCE's xfwm4,
KDE's kwin_x11, GNOME's mutter), each on an Xvfb of the test's own with four workspaces: shown
at start and on every workspace, even after the window manager starts again; moved by the
arrows on "Move"; and brought forward, on the workspace the user is on, by a second start."""

import re
import unittest

from harness import FORM_SPOT, WidgetTestCase, another_program, assert_stays, \
    under_each_window_manager, wait_for
from test_position import stored_place

EVERY_DESKTOP = 0xFFFFFFFF
# The key that, held, lets a drag anywhere on a window move it, as each window manager sets it
# by default. openbox tells the window where it is only once its move is over and the button
# up, which the program cannot tell from its placing the window by itself.
MOVE_MODIFIERS = {"xfwm4": "alt", "kwin_x11": "super", "mutter": "super"}


class DesktopCases:
    def tearDown(self):
        super().tearDown()
        if self.display.manager:
            self.switch_to(0)

    def root_number(self, name):
        found = re.search(r"= (\d+)", self.display.root_property(name))
        return int(found.group(1)) if found else None

    def switch_to(self, desktop):
        self.display.xdotool("set_desktop", str(desktop))
        wait_for(lambda: self.root_number("_NET_CURRENT_DESKTOP") == desktop, timeout=15,
                 what=f"workspace {desktop + 1} to be the current one")

    def shown(self, widget):
        return "Map State: IsViewable" in self.display.run("xwininfo", "-id", widget.window())

    def desktop_of(self, widget):
        found = re.search(r"= (\d+)", widget.prop("_NET_WM_DESKTOP"))
        return int(found.group(1)) if found else None

    def assert_on_every_workspace(self, widget):
        # the window manager writes the desktop it put the window on back onto the window
        wait_for(lambda: self.desktop_of(widget) is not None, timeout=15,
                 what="the window's desktop")
        self.assertEqual(self.desktop_of(widget), EVERY_DESKTOP)
        for desktop in (1, 3, 0):
            with self.subTest(workspace=desktop + 1):
                self.switch_to(desktop)
                # a window manager unmaps a window that is not on the workspace it switches to
                assert_stays(lambda: self.shown(widget), 1.5,
                             f"the widget shown on workspace {desktop + 1}")

    def focus(self):
        out = self.display.run("xdotool", "getwindowfocus")
        return int(out.split()[0]) if out.split() else None

    def test_shown_at_start_on_every_workspace(self):
        widget = self.start()
        widget.window(timeout=30)
        self.assert_on_every_workspace(widget)
        # off the task bar and the pager, and, where the switcher would list it, off that too
        states = widget.prop("_NET_WM_STATE")
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(state, states)
        if self.window_manager == "kwin_x11":
            self.assertIn("_KDE_NET_WM_STATE_SKIP_SWITCHER", states)
        self.assertTrue(widget.alive())

    def test_on_every_workspace_after_the_window_manager_starts_again(self):
        widget = self.start()
        window = widget.window(timeout=30)
        self.switch_to(2)
        self.display.stop_manager()
        # without a window manager the window is the program's again: mapped, on the root
        wait_for(lambda: "Map State: IsViewable" in self.display.run("xwininfo", "-id", window),
                 timeout=15, what="the window mapped with no window manager")
        self.display.start_manager()
        self.assert_on_every_workspace(widget)

    def test_arrows_on_move_move_it_and_the_place_is_kept(self):
        widget = self.start()
        widget.window(timeout=30)
        # the keyboard is the widget's after a click on its background; the third Tab is "Move"
        widget.click_at(*FORM_SPOT)
        wait_for(lambda: self.focus() == int(widget.window()), timeout=15,
                 what="the keyboard with the widget")
        x, y, _, _ = widget.geometry()
        self.display.xdotool("key", "--delay", "50", "Tab", "Tab", "Tab", "Right", "Right",
                             "Down", "shift+Right")
        moved_to = (x + 4 + 4 + 40, y + 4)
        wait_for(lambda: widget.geometry()[:2] == moved_to, timeout=15,
                 what=f"the window at {moved_to} (it is at {widget.geometry()[:2]})")
        wait_for(lambda: stored_place(self.home) == moved_to, timeout=30,
                 what=f"the place {moved_to} in the store (it holds {stored_place(self.home)})")

    def test_a_move_by_the_window_managers_own_drag_is_kept(self):
        if self.window_manager not in MOVE_MODIFIERS:
            self.skipTest(f"{self.window_manager} tells where its move left the window only "
                          "after the release")
        widget = self.start()
        widget.window(timeout=30)
        x0, y0, _, _ = widget.geometry()
        px, py = widget.point(*FORM_SPOT)
        self.display.move_pointer(px, py)
        wanted = (x0 + 90, y0 + 60)
        modifier = MOVE_MODIFIERS[self.window_manager]
        self.display.xdotool("keydown", modifier)
        try:
            self.display.xdotool("mousedown", "1")
            try:
                self.display.drag_to(px + 90, py + 60, lambda: widget.geometry()[:2] == wanted,
                                     what=f"the window moved by {modifier} and a drag to "
                                     f"{wanted} (it is at {widget.geometry()[:2]})", timeout=30)
            finally:
                self.display.xdotool("mouseup", "1")
        finally:
            self.display.xdotool("keyup", modifier)
        wait_for(lambda: stored_place(self.home) == wanted, timeout=30,
                 what=f"the place {wanted} in the store (it holds {stored_place(self.home)})")

    def test_a_second_start_brings_it_forward_on_the_workspace_in_use(self):
        first = self.start()
        window = int(first.window(timeout=30))
        self.switch_to(2)
        # another program has the keyboard meanwhile
        other = another_program(self)
        self.display.run("xdotool", "windowactivate", "--sync", other)
        wait_for(lambda: self.focus() == int(other), timeout=15,
                 what="the keyboard with the other program")
        second = self.start()
        self.assertEqual(second.dismiss_notice(timeout=30), 0)
        wait_for(lambda: self.focus() == window, timeout=15,
                 what="the running copy to have the keyboard")
        self.assertEqual(self.root_number("_NET_CURRENT_DESKTOP"), 2,
                         "the user was taken to another workspace")
        self.assertTrue(first.alive())


under_each_window_manager(DesktopCases, WidgetTestCase, globals())


if __name__ == "__main__":
    unittest.main()
