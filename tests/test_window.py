"""The real window under X: its properties, ending, moving and the one-copy rule."""

import re
import signal
import unittest
from pathlib import Path

from harness import NOTICE_TITLE, WidgetTestCase, assert_stays, centre, wait_for


def wait_for_icon(display, window):
    """Waits for the program's icon on the window, as the window manager reads it."""
    wait_for(lambda: re.search(r"= (\d+), \1, ", display.run(
        "xprop", "-notype", "-id", window, "32c", "_NET_WM_ICON")[:200]),
        timeout=30, what=f"the program icon on window {window}")


class WindowWithoutManager(WidgetTestCase):
    def test_size_opacity_and_hints(self):
        widget = self.start()
        _, _, width, height = widget.geometry()
        self.assertEqual((width, height), (563, 140))
        self.assertIn("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2155905152",  # 0x80808080
                      widget.prop("_NET_WM_WINDOW_OPACITY"))
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", widget.prop("_NET_WM_STATE"))
        # Motif hints: decorations flag set, no decorations
        self.assertRegex(widget.prop("_MOTIF_WM_HINTS"), r"= 0x2, 0x\w+, 0x0,")
        self.assertIn("_NET_WM_WINDOW_TYPE_UTILITY", widget.prop("_NET_WM_WINDOW_TYPE"))
        wait_for_icon(self.display, widget.window())

    def test_nothing_of_wayland_is_loaded(self):
        # Wayland's code is a module that only a Wayland compositor's presence loads
        widget = self.start()
        widget.window()
        maps = Path(f"/proc/{widget.pid}/maps").read_text()
        self.assertNotIn("libwayland-client", maps)
        self.assertNotIn("halvora-wayland.so", maps)

    def test_x_ends_with_status_zero_and_writes_nothing(self):
        widget = self.start()
        widget.window()
        widget.click("Label5")
        self.assertEqual(widget.wait(10), 0)
        self.assertIsNone(self.home.read_store())

    def test_x_covered_by_the_open_panel_does_not_end(self):
        widget = self.start()
        widget.window()
        widget.open_panel()
        # a corner of the window's X that the panel's own X does not overlap
        widget.click_at(558, 10)
        assert_stays(widget.alive, 0.5, "the program, after a click on the covered X")
        widget.close_panel()
        widget.click_at(558, 10)
        self.assertEqual(widget.wait(10), 0)

    def test_move_follows_the_pointer_without_a_jump(self):
        for button in (1, 3):
            with self.subTest(button=button):
                widget = self.start()
                widget.window()
                _, (x0, y0) = widget.drag_move(button, [(1, 1), (40, 25), (120, 60)], slack=0)
                # once released, the pointer moves on alone
                px, py = widget.point(0, 0)
                self.display.move_pointer(px + 300, py + 200)
                assert_stays(lambda: widget.geometry()[:2] == (x0 + 120, y0 + 60), 0.3,
                             "the window where it was released")
                widget.kill()

    def test_second_copy_shows_the_notice_and_ends(self):
        self.home.write_store("[Settings]\nSaveInText1=4\n")
        before = self.home.read_store()
        first = self.start()
        first.window()
        second = self.start()
        notice = second.notice()
        self.assertNotIn("Width: 563", self.display.run("xwininfo", "-id", notice))
        wait_for_icon(self.display, notice)
        self.assertEqual(second.dismiss_notice(), 0)
        self.assertTrue(first.alive())
        self.assertIn("IsViewable", self.display.run("xwininfo", "-id", first.window()))
        self.assertEqual(self.home.read_store(), before)
        self.assertFalse([w for w in second.windows() if "Width: 563" in
                          self.display.run("xwininfo", "-id", w) and "IsViewable" in
                          self.display.run("xwininfo", "-id", w)],
                         "the second copy showed its window")

    def test_two_copies_started_together_leave_one_running(self):
        for round_ in range(20):
            pair = [self.start(), self.start()]
            with self.subTest(round=round_):
                notice_of = lambda w: w.windows(NOTICE_TITLE)
                loser = wait_for(lambda: next((w for w in pair if notice_of(w)), None),
                                 what="one copy's notice")
                winner = pair[1 - pair.index(loser)]
                winner.window()
                self.assertEqual(loser.dismiss_notice(), 0)
                self.assertTrue(winner.alive())
                self.assertFalse(notice_of(winner))
            for widget in pair:
                widget.kill()

    def test_start_after_kill_9(self):
        first = self.start()
        first.window()
        first.kill(signal.SIGKILL)
        again = self.start()
        again.window()
        assert_stays(lambda: not again.windows(NOTICE_TITLE), 0.5,
                     "no notice: a killed copy does not block the start")


class WindowWithManager(WidgetTestCase):
    window_manager = True

    def test_no_decorations_under_a_window_manager(self):
        widget = self.start()
        widget.window()
        extents = wait_for(lambda: widget.prop("_NET_FRAME_EXTENTS").strip() or None,
                           what="frame extents")
        self.assertIn("= 0, 0, 0, 0", extents)
        _, _, width, height = widget.geometry()
        self.assertEqual((width, height), (563, 140))

    def test_move_runs_the_window_managers_move(self):
        for button in (1, 3):
            with self.subTest(button=button):
                widget = self.start()
                widget.window()
                x0, y0, _, _ = widget.geometry()
                px, py = widget.point(*centre("Label34"))
                self.display.move_pointer(px, py)
                self.display.xdotool("mousedown", str(button))
                try:
                    for step in range(1, 11):
                        dx, dy = 10 * step, 5 * step
                        self.display.drag_to(px + dx, py + dy, lambda: all(
                            abs(a - b) <= 3 for a, b in
                            zip(widget.geometry()[:2], (x0 + dx, y0 + dy))),
                            what=f"the window to follow to +{dx},+{dy}")
                finally:
                    self.display.xdotool("mouseup", str(button))
                moved = widget.geometry()[:2]
                self.assertAlmostEqual(moved[0] - x0, 100, delta=3)
                self.assertAlmostEqual(moved[1] - y0, 50, delta=3)
                widget.kill()


if __name__ == "__main__":
    unittest.main()
