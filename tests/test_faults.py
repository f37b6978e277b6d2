"""Bad settings files, refused writes and bad locks: the widget starts, works and keeps data."""

import os
import random
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import Home, WidgetTestCase, centre, wait_for

ORANGE, BLUE, CYAN = (255, 128, 0), (0, 0, 255), (0, 255, 255)
FORM_SPOT = (540, 64)
NOTICE_TITLE = "عذرا"

GOOD = "[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n"


def huge_store():
    lines = [f"key{i}=value number {i} " + "x" * 60 for i in range(130_000)]
    return "[Other]\n" + "\n".join(lines) + "\n\n" + GOOD


def garbage(size=65536):
    return random.Random(7).randbytes(size)


class Exercise(WidgetTestCase):
    """Clicks through every handler family and checks the window answered each time."""

    def exercise(self, widget, restore_colour=None):
        widget.click("Label42")
        if restore_colour:
            wait_for(lambda: widget.pixel(*FORM_SPOT) == restore_colour, timeout=10,
                     what="the restored colour")
        widget.click("Label6")
        time.sleep(0.2)
        widget.click("Label24")  # orange back
        wait_for(lambda: widget.pixel(*FORM_SPOT) == ORANGE, timeout=10,
                 what="the orange swatch to show")
        widget.click("Label16")
        time.sleep(0.2)
        widget.click("Label17")
        time.sleep(0.2)
        widget.click("Label17")
        # whether or not the store took it, the last choice is what comes back
        widget.click("Label42")
        time.sleep(0.3)
        self.assertEqual(widget.pixel(*FORM_SPOT), ORANGE)
        self.assertTrue(widget.alive(), widget.output())


class BadStores(Exercise):
    def run_case(self, content, unprivileged=False, mode=None, expect_restore=None):
        home = Home(unprivileged=unprivileged)
        try:
            if content is not None:
                home.write_store(content)
            if mode is not None:
                home.store.chmod(mode)
            widget = self.start(home)
            widget.window()
            self.exercise(widget, expect_restore)
            return home, widget
        except BaseException:
            home.remove()
            raise

    def test_unreadable_file(self):
        home, widget = self.run_case(GOOD, unprivileged=True, mode=0)
        home.store.chmod(0o644)
        self.assertEqual(home.read_store().decode(), GOOD)
        home.remove()

    def test_unwritable_file(self):
        home, widget = self.run_case(GOOD, unprivileged=True, mode=0o444, expect_restore=BLUE)
        self.assertEqual(home.read_store().decode(), GOOD)
        home.remove()

    def test_read_only_folder(self):
        home = Home(unprivileged=True)
        home.write_store(GOOD)
        home.store.parent.chmod(0o555)
        widget = self.start(home)
        widget.window()
        self.exercise(widget, BLUE)
        home.store.parent.chmod(0o755)
        self.assertEqual(home.read_store().decode(), GOOD)
        self.assertEqual(sorted(p.name for p in home.store.parent.iterdir()), ["Halvora.conf"])
        home.remove()

    def test_folder_in_place_of_the_file(self):
        home = Home()
        home.store.mkdir(parents=True)
        widget = self.start(home)
        widget.window()
        self.exercise(widget)
        self.assertTrue(home.store.is_dir())
        home.remove()

    def test_binary_garbage(self):
        home, widget = self.run_case(garbage())
        self.assertIn(b"SaveInText1=3", home.read_store())
        home.remove()

    def test_huge_file_keeps_its_other_keys(self):
        content = huge_store()
        self.assertGreater(len(content), 10_000_000)
        home, widget = self.run_case(content, expect_restore=BLUE)
        after = home.read_store()
        self.assertIn(b"key129999=value number 129999", after)
        self.assertIn(b"SaveInText1=3", after)
        home.remove()

    def test_odd_but_readable_file(self):
        content = ("\ufeff[Other]\r\nkeep=yes\r\n[Settings]\r\nSaveInText1=2\r\nSaveInText1=7\r\n"
                   "SaveInText2=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x4)\r\nSaveInText3=1, 2\r\n")
        home, widget = self.run_case(content.encode(), expect_restore=BLUE)
        after = home.read_store()
        self.assertIn(b"keep=yes", after)
        self.assertIn(b"SaveInText1=3", after)
        home.remove()

    def test_full_disk_keeps_the_old_file(self):
        mount_point = Path(tempfile.mkdtemp(prefix="halvora-full-"))
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                  str(mount_point)], capture_output=True).returncode == 0
        if not mounted:
            mount_point.rmdir()
            self.skipTest("cannot mount a small tmpfs here")
        try:
            home = Home()
            config = mount_point / "config"
            config.mkdir()
            home.config = config
            home.store = config / "Halvora" / "Halvora.conf"
            home.write_store(GOOD + "[Other]\n" + "pad=" + "y" * 20000 + "\n")
            before = home.read_store()
            filler = mount_point / "filler"
            subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=4k", "count=64"],
                           capture_output=True)
            widget = self.start(home)
            widget.window()
            self.exercise(widget, BLUE)
            self.assertEqual(home.read_store(), before)
            widget.kill()
            home.remove()
        finally:
            subprocess.run(["umount", str(mount_point)], capture_output=True)
            mount_point.rmdir()


class BadLocks(WidgetTestCase):
    def test_garbage_lock_file_does_not_block(self):
        lock = self.home.runtime / "halvora.lock"
        lock.write_bytes(garbage(300))
        old = time.time() - 120
        os.utime(lock, (old, old))
        widget = self.start()
        widget.window()
        time.sleep(0.5)
        self.assertFalse(widget.windows(NOTICE_TITLE))

    def test_garbage_settings_lock_does_not_hang_a_save(self):
        self.home.write_store(GOOD)
        lock = self.home.store.parent / "Halvora.conf.lock"
        lock.write_bytes(garbage(100))
        old = time.time() - 120
        os.utime(lock, (old, old))
        widget = self.start()
        widget.window()
        widget.click("Label6")
        time.sleep(0.2)
        widget.click("Label24")
        wait_for(lambda: b"SaveInText1=3" in self.home.read_store(), timeout=10,
                 what="the save past a stale settings lock")

    def test_unwritable_runtime_folder_still_starts_one_copy(self):
        home = Home(unprivileged=True)
        home.runtime.chmod(0o500)
        first = self.start(home)
        first.window()
        second = self.start(home)
        self.assertEqual(second.dismiss_notice(), 0)
        self.assertTrue(first.alive())
        first.kill()
        home.runtime.chmod(0o700)
        home.remove()


if __name__ == "__main__":
    unittest.main()
