"""The widget on an X11 desktop of several workspaces: it is on every one of them."""

import re
import shutil
import tempfile
import unittest
from pathlib import Path

from harness import BINARY, Display, Home, Widget, assert_stays, wait_for

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>2</number></desktops>
</openbox_config>
"""
EVERY_DESKTOP = 0xFFFFFFFF


@unittest.skipUnless(shutil.which("openbox"), "openbox is not installed")
class Workspaces(unittest.TestCase):
    """openbox with two workspaces, on an Xvfb of the test's own."""

    @classmethod
    def setUpClass(cls):
        if not BINARY or not Path(BINARY).exists():
            raise unittest.SkipTest("HALVORA_BIN does not name the built program")
        cls.folder = Path(tempfile.mkdtemp(prefix="halvora-desktops-"))
        (cls.folder / "rc.xml").write_text(OPENBOX_RC)
        cls.display = Display(window_manager=True, manager_config=cls.folder / "rc.xml")
        wait_for(lambda: cls.root_number("_NET_NUMBER_OF_DESKTOPS") == 2, timeout=30,
                 what="openbox's two workspaces")

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.home = Home()
        self.widget = None

    def tearDown(self):
        if self.widget:
            self.widget.kill()
        self.switch_to(0)
        self.home.remove()

    @classmethod
    def root_number(cls, name):
        found = re.search(r"= (\d+)", cls.display.run("xprop", "-root", name))
        return int(found.group(1)) if found else None

    def switch_to(self, desktop):
        self.display.xdotool("set_desktop", str(desktop))
        wait_for(lambda: self.root_number("_NET_CURRENT_DESKTOP") == desktop, timeout=15,
                 what=f"workspace {desktop + 1} to be the current one")

    def shown(self):
        return "Map State: IsViewable" in self.display.run("xwininfo", "-id",
                                                           self.widget.window())

    def test_shown_on_every_workspace(self):
        self.widget = Widget(self.display, self.home)
        self.widget.window(timeout=15)
        # openbox writes the desktop it put the window on back onto the window
        wait_for(lambda: re.search(r"= (\d+)", self.widget.prop("_NET_WM_DESKTOP")),
                 timeout=15, what="the window's desktop")
        self.assertIn(f"= {EVERY_DESKTOP}", self.widget.prop("_NET_WM_DESKTOP"))
        for desktop in (1, 0, 1):
            with self.subTest(workspace=desktop + 1):
                self.switch_to(desktop)
                # openbox unmaps a window that is not on the workspace it switches to
                assert_stays(self.shown, 1.5, f"the widget shown on workspace {desktop + 1}")
        self.assertTrue(self.widget.alive())


if __name__ == "__main__":
    unittest.main()
