"""The widget under KDE Plasma's KWin on Wayland, and under KWin's XWayland: off the task bar
(and the switcher), where it was left, and moved by "Move" with either button. KWin's
window-management protocol, read by a lister as Plasma's task manager reads it, tells what KWin
holds of the window."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BINARY, FORM_SPOT, Home, assert_stays, centre, wait_for
from nested import HEIGHT, SIZE, WIDTH, NestedCompositorCase
from test_position import stored_place

KWIN = shutil.which("kwin_wayland")
LISTER = os.environ.get("HALVORA_PLASMA_LISTER", "")


@unittest.skipUnless(KWIN and shutil.which("xdotool") and shutil.which("dbus-daemon"),
                     "kwin_wayland, xdotool or dbus-daemon is not installed")
@unittest.skipUnless(LISTER and Path(LISTER).exists(), "the plasma window lister is not built")
class OnKWin(NestedCompositorCase):
    socket_name = "halvora-kwin"

    def compositor_command(self):
        # Debian's kwin_wayland carries file capabilities, which a container refuses to exec; a
        # copy has none. KWin finds its own files by its name, which the copy keeps.
        copy = self.work / "bin" / "kwin_wayland"
        copy.parent.mkdir()
        shutil.copyfile(KWIN, copy)
        copy.chmod(0o755)
        # KWin offers its window list only to a program whose desktop entry asks for it
        entries = self.work / "data" / "applications"
        entries.mkdir(parents=True)
        (entries / "halvora-test-lister.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Window lister\nNoDisplay=true\n"
            f"Exec={LISTER}\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n")
        return [str(copy), "--x11-display", self.display.name, f"--socket={self.socket}",
                f"--width={WIDTH}", f"--height={HEIGHT}", "--no-lockscreen",
                "--no-global-shortcuts"] + self.kwin_options()

    def kwin_options(self):
        return []

    def compositor_env(self):
        return {"KWIN_COMPOSE": "Q"}  # QPainter: no graphics driver needed

    def setUp(self):
        super().setUp()
        wait_for(lambda: self.windows() is not None, timeout=30, what="KWin's window list")

    def start(self, **extra):
        """A copy whose output is kept, for what Qt warns of (output())."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        process = subprocess.Popen([BINARY], env=self.program_env(**extra), stdout=log,
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        process.log = log
        return process

    def program_env(self, **extra):
        return self.client_env(**extra)

    @staticmethod
    def output(process):
        process.log.seek(0)
        return process.log.read().decode(errors="replace")

    def windows(self, active=None):
        """KWin's windows as {pid: (skip taskbar, skip switcher, (x, y, width, height))}, or
        None while KWin does not list them to the lister; a list given as active gets the pids
        of the windows that have the keyboard."""
        result = subprocess.run([LISTER], env=self.client_env(), capture_output=True, text=True,
                                timeout=20)
        if result.returncode != 0:
            return None
        found = {}
        for line in result.stdout.splitlines():
            pid, _, _, taskbar, switcher, geometry, is_active = line.split("\t")
            found[int(pid)] = (taskbar == "1", switcher == "1",
                               tuple(int(n) for n in geometry.split()))
            if active is not None and is_active == "1":
                active.append(int(pid))
        return found

    def active_pids(self):
        active = []
        self.windows(active)
        return active

    def listed(self, widget):
        """What KWin holds of the widget's window once it is on screen."""
        return wait_for(lambda: (lambda w: w if w and w[2][2:] == SIZE else None)(
            (self.windows() or {}).get(widget.pid)), timeout=30, what="the widget's window")

    def place_of(self, widget):
        return self.listed(widget)[2][:2]

    def end_with_x(self, widget):
        x, y = self.place_of(widget)
        self.display.move_pointer(x + centre("Label5")[0], y + centre("Label5")[1])
        self.display.xdotool("click", "1")
        self.assertEqual(widget.wait(15), 0)

    def test_off_the_task_bar_and_the_switcher(self):
        widget = self.start()
        skip_taskbar, skip_switcher, _ = self.listed(widget)
        self.assertTrue(skip_taskbar, "Plasma's task manager lists the widget")
        self.assertTrue(skip_switcher, "Alt+Tab lists the widget")

    def test_opens_where_it_was_left(self):
        self.home.write_store("[Window]\nLeft=30\nTop=200\n")
        widget = self.start()
        self.assertEqual(self.place_of(widget), (30, 200))
        self.end_with_x(widget)

    def test_zone_list_opens_under_its_place(self):
        # the list's entries are a pop-up of their own, placed from where Qt takes the window
        # to be
        self.home.write_store("[Window]\nLeft=30\nTop=30\n")
        widget = self.start()
        x, y = self.place_of(widget)
        below = [((y + SIZE[1] + 20 + dy) * WIDTH + x + 100 + dx) * 3
                 for dx in range(0, 80, 8) for dy in range(0, 40, 8)]
        lit = lambda: any(any(self.screen()[i:i + 3]) for i in below)
        self.assertFalse(lit(), "something is drawn below the window already")
        for element in ("Label17", "Combo1"):
            self.display.move_pointer(x + centre(element)[0], y + centre(element)[1])
            self.display.xdotool("click", "1")
        wait_for(lit, timeout=30, what="the list's entries under the list")
        self.display.xdotool("key", "Escape")

    def test_the_compositor_going_ends_it_cleanly(self):
        # KWin ending (a crash, a logout) takes the plasma shell with it
        widget = self.start()
        self.listed(widget)
        self.compositor.terminate()
        self.assertEqual(widget.wait(30), 0)

    def test_move_with_either_button_is_remembered(self):
        for button, by in ((1, (-80, -100)), (3, (100, 60))):
            with self.subTest(button=button):
                widget = self.start()
                start = self.place_of(widget)
                px, py = self.press_move(start, button)
                wanted = (start[0] + by[0], start[1] + by[1])
                try:
                    self.display.drag_to(px + by[0], py + by[1],
                                         lambda: self.place_of(widget) == wanted,
                                         what=f"the window to follow to {wanted}", timeout=30)
                finally:
                    self.display.xdotool("mouseup", str(button))
                wait_for(lambda: stored_place(self.home) == wanted, timeout=30,
                         what=f"the place {wanted} in the store (it holds "
                         f"{stored_place(self.home)}, KWin has it at {self.place_of(widget)})")
                # released: the pointer goes on alone
                self.display.move_pointer(px + by[0] + 40, py + by[1] + 30)
                assert_stays(lambda: self.place_of(widget) == wanted, 1.5,
                             "the window where the button was released")
                self.end_with_x(widget)
                # no pointer grab is asked where the platform has none
                self.assertNotIn("grabbing the mouse", self.output(widget))
                again = self.start()
                self.assertEqual(self.place_of(again), wanted, "the restart's place")
                self.end_with_x(again)


    def test_a_second_start_brings_the_running_copy_forward(self):
        first = self.start()
        self.listed(first)
        # a copy of another profile takes the keyboard meanwhile
        other_home = Home()
        self.addCleanup(other_home.remove)
        other = self.start(XDG_CONFIG_HOME=str(other_home.config),
                           XDG_CACHE_HOME=str(other_home.cache), HOME=str(other_home.home_folder))
        self.listed(other)
        wait_for(lambda: self.active_pids() == [other.pid], timeout=30,
                 what=f"the keyboard with the other window (it is with {self.active_pids()})")
        second = self.start()
        # the notice: Return once it has the keyboard
        wait_for(lambda: self.active_pids() == [second.pid], timeout=30,
                 what=f"the notice with the keyboard (it is with {self.active_pids()})")
        self.display.xdotool("key", "Return")
        self.assertEqual(second.wait(30), 0)
        wait_for(lambda: self.active_pids() == [first.pid], timeout=30,
                 what=f"the running copy with the keyboard (it is with {self.active_pids()})")
        self.assertIsNone(first.poll())


class OnKWinXWayland(OnKWin):
    """The same program through Qt's X11 platform, on the XWayland that KWin starts: a plain
    window there (KWin keeps a transient one on one workspace), in KWin's skip-switcher state."""

    socket_name = "halvora-kwin-x"

    def kwin_options(self):
        # KWin picks the X display itself and names it to the programs it starts
        self.x_display_file = self.work / "x-display"
        return ["--xwayland", f"sh -c 'echo \"$DISPLAY\" > {self.x_display_file}'"]

    def setUp(self):
        super().setUp()
        wait_for(lambda: self.x_display_file.exists() and self.x_display_file.read_text().strip(),
                 timeout=30, what="KWin's XWayland")
        self.x_display = self.x_display_file.read_text().strip()

    def program_env(self, **extra):
        return dict(self.env, DISPLAY=self.x_display, QT_QPA_PLATFORM="xcb", **extra)


    def test_drawn_half_translucent(self):
        widget = self.start()
        x, y = self.place_of(widget)
        i = ((y + FORM_SPOT[1]) * WIDTH + x + FORM_SPOT[0]) * 3  # white by design
        # KWin lists the window before it first draws it
        seen = wait_for(lambda: (lambda p: p if any(p) else None)(tuple(self.screen()[i:i + 3])),
                        timeout=30, what="the window drawn")
        for channel in seen:
            self.assertAlmostEqual(channel, 128, delta=4, msg=f"{seen} is not white at half "
                                   "over KWin's black")


if __name__ == "__main__":
    unittest.main()
