"""Bad settings files, refused writes and bad locks: the widget starts, works and keeps data."""

import contextlib
import grp
import os
import pwd
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import harness
from harness import BINARY, COLOURS, FORM_SPOT, NOBODY, NOTICE_TITLE, ORANGE, RECTS, Home, \
    WidgetTestCase, assert_stays, centre, terminate, wait_for

BLUE, CYAN, GREEN = COLOURS["blue"], COLOURS["cyan"], COLOURS["green"]

GOOD = "[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n"


def huge_store():
    lines = [f"key{i}=value number {i} " + "x" * 60 for i in range(130_000)]
    return "[Other]\n" + "\n".join(lines) + "\n\n" + GOOD


def garbage(size=65536):
    return random.Random(7).randbytes(size)


class Exercise(WidgetTestCase):
    """Clicks through every handler family and checks the window answered each time."""

    def exercise(self, widget, restore_colour=None, kept=ORANGE):
        """kept: the back colour that "Last Sittings" shows at the end, which is what the store
        holds then: orange where it took the choice, its old colour where it refused it."""
        # The swatch is saved before its colour shows: a save of the 10 MB store takes seconds
        # under the sanitizers, many more on a loaded machine.
        widget.click("Label42")
        if restore_colour:
            wait_for(lambda: widget.pixel(*FORM_SPOT) == restore_colour, timeout=30,
                     what="the restored colour")
        widget.choose_orange(timeout=30)
        widget.toggle_zone_list()
        widget.toggle_zone_list()
        widget.click("Label42")
        if kept != ORANGE:
            # reading the store back (behind any save still under way) takes its time
            wait_for(lambda: widget.pixel(*FORM_SPOT) == kept, timeout=30,
                     what="\"Last Sittings\" to bring back the stored colour")
        else:
            # nothing changes on screen: a wrong colour would show within this time
            assert_stays(lambda: widget.pixel(*FORM_SPOT) == kept, 0.3, "the orange window")
        self.assertEqual(widget.pixel(*FORM_SPOT), kept)
        self.assertTrue(widget.alive(), widget.output())


class BadStores(Exercise):
    def run_case(self, content, unprivileged=False, mode=None, expect_restore=None, kept=ORANGE):
        home = Home(unprivileged=unprivileged)
        try:
            if content is not None:
                home.write_store(content)
            if mode is not None:
                home.store.chmod(mode)
            widget = self.start(home)
            widget.window()
            self.exercise(widget, expect_restore, kept)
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
        # the refused orange is not shown: "Last Sittings" shows the blue the file holds
        home, widget = self.run_case(GOOD, unprivileged=True, mode=0o444, expect_restore=BLUE,
                                     kept=BLUE)
        self.assertEqual(home.read_store().decode(), GOOD)
        home.remove()

    def test_read_only_folder(self):
        home = Home(unprivileged=True)
        home.write_store(GOOD)
        home.store.parent.chmod(0o555)
        widget = self.start(home)
        widget.window()
        self.exercise(widget, BLUE, kept=BLUE)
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
            self.exercise(widget, BLUE, kept=BLUE)
            self.assertEqual(home.read_store(), before)
            widget.kill()
            home.remove()
        finally:
            subprocess.run(["umount", str(mount_point)], capture_output=True)
            mount_point.rmdir()


class SmallDisk:
    """A tmpfs of 64 KiB that the test can fill, or None where none can be mounted."""

    def __init__(self):
        self.mount_point = Path(tempfile.mkdtemp(prefix="halvora-full-"))
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                       str(self.mount_point)], capture_output=True).returncode == 0
        self.filler = self.mount_point / "filler"

    def fill(self):
        subprocess.run(["dd", "if=/dev/zero", f"of={self.filler}", "bs=4k", "count=64"],
                       capture_output=True)

    def free(self):
        self.filler.unlink()

    def remove(self):
        if self.mounted:
            subprocess.run(["umount", str(self.mount_point)], capture_output=True)
        self.mount_point.rmdir()


class OddStores(WidgetTestCase):
    """Something other than a plain file where the store or Qt's lock for it belongs."""

    def clock(self, widget):
        return widget.grab(*RECTS["Label31"])

    def assert_still_answers(self, widget):
        """The clock still advances and "X" still ends it: the widget is not frozen."""
        before = self.clock(widget)
        wait_for(lambda: self.clock(widget) != before, timeout=15, what="the clock to advance")
        widget.click("Label5")
        self.assertEqual(widget.wait(15), 0)

    def test_the_widget_keeps_running(self):
        cases = {
            "fifo_store": lambda home: os.mkfifo(home.store, 0o600),
            "store_linked_to_zeros": lambda home: home.store.symlink_to(home.zero_device()),
            "folder_at_the_settings_lock": lambda home: home.store.with_name(
                "Halvora.conf.lock").mkdir(),
            "fifo_at_the_settings_lock": lambda home: os.mkfifo(
                home.store.with_name("Halvora.conf.lock"), 0o600),
        }
        for case, make in cases.items():
            with self.subTest(case=case):
                home = Home()
                try:
                    home.store.parent.mkdir(parents=True)
                    make(home)
                    widget = self.start(home)
                    widget.window()
                    widget.click("Label42")  # reads the store
                    widget.choose_orange(timeout=10)  # writes it
                    self.assert_still_answers(widget)
                    if case.endswith("_lock"):
                        self.assertIn(b"SaveInText1=3", home.read_store())
                    else:
                        self.assertFalse(home.store.is_file() and not home.store.is_symlink())
                finally:
                    home.remove()

    def test_a_failed_save_is_neither_shown_nor_written_back(self):
        disk = SmallDisk()
        if not disk.mounted:
            disk.remove()
            self.skipTest("cannot mount a small tmpfs here")
        try:
            self.home.config = disk.mount_point / "config"
            self.home.config.mkdir()
            self.home.store = self.home.config / "Halvora" / "Halvora.conf"
            widget = self.start()
            widget.window()
            widget.open_panel()
            widget.click("Label24")  # orange, saved
            wait_for(lambda: b"SaveInText1=3" in (self.home.read_store() or b""), timeout=10,
                     what="orange to be saved")
            disk.fill()
            widget.click("Label20")  # blue, which the full disk does not take
            wait_for(lambda: widget.pixel(*FORM_SPOT) == BLUE, timeout=10, what="blue to show")
            self.assertIn(b"SaveInText1=3", self.home.read_store())
            widget.click("Label42")
            wait_for(lambda: widget.pixel(*FORM_SPOT) == ORANGE, timeout=10,
                     what='"Last Sittings" to show the orange the store holds')
            disk.free()
            self.home.write_store("[Settings]\nSaveInText1=5\n")  # green, by hand
            widget.click("Label42")
            wait_for(lambda: widget.pixel(*FORM_SPOT) == GREEN, timeout=10,
                     what='"Last Sittings" to show the green edited in by hand')
            widget.click("Label8")  # a text colour: the next save
            wait_for(lambda: b"SaveInText2=1" in self.home.read_store(), timeout=10,
                     what="the next save")
            self.assertIn(b"SaveInText1=5", self.home.read_store(),
                          "the failed save came back over the hand edit")
            widget.kill()
        finally:
            disk.remove()


class StoreWithoutAPlace(WidgetTestCase):
    """The XDG rules: no home means no store at all; a relative XDG_CONFIG_HOME is ignored."""

    def choose_keep_and_quit(self, widget):
        """A colour chosen lasts the run with no store to read it back from, and "X" ends the
        program as ever."""
        widget.window()
        widget.choose_orange(timeout=10)
        widget.click("Label42")
        assert_stays(lambda: widget.pixel(*FORM_SPOT) == ORANGE, 0.3,
                     "the colour the session keeps after \"Last Sittings\"")
        widget.click("Label5")
        self.assertEqual(widget.wait(15), 0)

    def test_without_home_nothing_is_written(self):
        root_config = Path("/.config/Halvora")
        existed = root_config.exists()
        made = [p for p in (Path("/.config"), root_config) if not p.exists()]
        here = self.home.root / "cwd"
        here.mkdir()
        widget = self.start(env={"HOME": None, "XDG_CONFIG_HOME": None}, cwd=str(here))
        try:
            self.choose_keep_and_quit(widget)
            written = [str(p) for p in self.home.root.rglob("Halvora*")]
            self.assertEqual(written, [])
            self.assertEqual(root_config.exists(), existed, "the store was put under /.config")
        finally:
            # what a wrong store put into "/"; a folder that holds anything else stays
            if root_config in made:
                shutil.rmtree(root_config, ignore_errors=True)
            if Path("/.config") in made:
                with contextlib.suppress(OSError):
                    os.rmdir("/.config")

    def test_a_home_that_is_not_there_is_not_made(self):
        missing = self.home.root / "nonexistent"
        env = {"HOME": str(missing / "x"), "XDG_CONFIG_HOME": None, "XDG_CACHE_HOME": None}
        for case, more in {"with_a_runtime_folder": {},
                           "without_one": {"XDG_RUNTIME_DIR": None}}.items():
            with self.subTest(case=case):
                widget = self.start(env={**env, **more})
                self.choose_keep_and_quit(widget)
                self.assertFalse(missing.exists(), "the missing home was made")

    def test_a_relative_config_home_is_ignored(self):
        here = self.home.root / "cwd"
        here.mkdir()
        widget = self.start(env={"XDG_CONFIG_HOME": "relative-config"}, cwd=str(here))
        widget.window()
        widget.choose_orange(timeout=10)
        store = self.home.home_folder / ".config" / "Halvora" / "Halvora.conf"
        wait_for(lambda: store.exists() and b"SaveInText1=3" in store.read_bytes(), timeout=10,
                 what="the save under $HOME/.config")
        self.assertFalse((here / "relative-config").exists(), "saved under the current folder")


class BadLocks(WidgetTestCase):
    def test_garbage_lock_file_does_not_block(self):
        lock = self.home.runtime / "halvora.lock"
        lock.write_bytes(garbage(300))
        old = time.time() - 120
        os.utime(lock, (old, old))
        widget = self.start()
        widget.window()
        assert_stays(lambda: not widget.windows(NOTICE_TITLE), 0.5, "no notice")

    def test_garbage_settings_lock_does_not_hang_a_save(self):
        self.home.write_store(GOOD)
        lock = self.home.store.parent / "Halvora.conf.lock"
        lock.write_bytes(garbage(100))
        old = time.time() - 120
        os.utime(lock, (old, old))
        widget = self.start()
        widget.window()
        widget.open_panel()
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


@unittest.skipUnless(os.geteuid() == 0, "needs root to run the program as another user")
class SharedConfigHome(Exercise):
    """A config home in a folder that others may write (XDG_CONFIG_HOME=/tmp/x, a home open to
    all), where another user made the store a link to a file of the user's."""

    def test_a_planted_link_rewrites_nothing(self):
        cases = {
            "config_home_open_to_all": lambda home: home.root / "shared",
            "home_open_to_all": lambda home: home.home_folder / ".config",
        }
        for case, config_of in cases.items():
            with self.subTest(case=case):
                home = Home(unprivileged=True)
                try:
                    config = config_of(home)
                    config.mkdir(parents=True, exist_ok=True)
                    config.chmod(0o777)  # root's, or the user's own open to all
                    home.home_folder.chmod(0o777 if case == "home_open_to_all" else 0o755)
                    bashrc = home.home_folder / ".bashrc"
                    text = "# mine\nalias ll='ls -l'\n[Settings]\nSaveInText1=4\n"
                    bashrc.write_text(text)
                    home.give(bashrc)
                    (config / "Halvora").mkdir()  # root's: another user's, for the program
                    (config / "Halvora" / "Halvora.conf").symlink_to(bashrc)
                    widget = self.start(home, env={"XDG_CONFIG_HOME": str(config)})
                    widget.window()
                    # nothing read: "Last Sittings" leaves the orange chosen
                    self.exercise(widget)
                    self.assertEqual(bashrc.read_text(), text)
                    widget.kill()
                finally:
                    home.remove()


    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the program as another user")
    def test_a_refused_config_home_is_left_without_a_folder_of_ours(self):
        cases = {
            "open_to_all": (0o777, 0),
            "group_writable_for_another_group": (0o775, 100),  # "users", which nobody is not in
        }
        for case, (mode, group) in cases.items():
            with self.subTest(case=case):
                home = Home(unprivileged=True)
                try:
                    config = home.root / "shared"
                    config.mkdir()
                    os.chown(config, NOBODY if group else 0, group)
                    config.chmod(mode)
                    widget = self.start(home, env={"XDG_CONFIG_HOME": str(config)})
                    widget.window()
                    self.exercise(widget)
                    self.assertEqual(list(config.iterdir()), [], "made in a refused folder")
                    widget.kill()
                finally:
                    home.remove()


class Accounts:
    """Throwaway accounts and groups, made for one test and removed after it (root only)."""

    def __init__(self, test):
        self.test = test
        self.count = 0

    def _name(self):
        self.count += 1
        return f"hv{os.getpid() % 100000}x{self.count}"

    def _run(self, *command):
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"{command}: {result.stderr.strip()}")

    def group(self):
        name = self._name()
        self._run("groupadd", name)
        self.test.addCleanup(subprocess.run, ["groupdel", name], capture_output=True)
        return grp.getgrnam(name).gr_gid

    def user(self, primary, member_of=()):
        """An account with the group as its primary one; its uid."""
        name = self._name()
        command = ["useradd", "-M", "-N", "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                   "-g", str(primary)]
        if member_of:
            command += ["-G", ",".join(str(g) for g in member_of)]
        self._run(*command, name)
        # removed before its groups: a group that is some account's primary one stays
        self.test.addCleanup(subprocess.run, ["userdel", name], capture_output=True)
        return pwd.getpwnam(name).pw_uid


@unittest.skipUnless(os.geteuid() == 0, "needs root to make accounts")
class GroupPeers(Exercise):
    """The umask 002 of a user-private group: ~/.config/Halvora is 0775, writable by the
    user's own group. Where another account has that group too (its primary group, or as a
    member), it plants the store as a link to a file of the user's; the user's choices must
    neither read nor rewrite it. Where the group is the user's alone, the user's own link (a
    dotfiles folder) is the store."""

    def start_as(self, home, uid, gid):
        home.root.chmod(0o755)
        for path in (home.home_folder, home.runtime):
            os.chown(path, uid, gid)
        return self.start(home, program=home.readable_copy(harness.BINARY),
                          prefix=["setpriv", f"--reuid={uid}", f"--regid={gid}",
                                  "--clear-groups", "--"],
                          cwd=str(home.root),
                          env={"XDG_CONFIG_HOME": None, "XDG_CACHE_HOME": None})

    def test_a_link_in_the_group_writable_folder_is_followed_only_when_the_group_is_ours(self):
        cases = {
            # peer: how another account has the group, or None
            "another_accounts_primary_group": ("primary", False),
            "another_account_a_member": ("member", False),
            "the_users_alone": (None, True),
        }
        accounts = Accounts(self)
        for case, (peer, trusted) in cases.items():
            with self.subTest(case=case):
                group = accounts.group()
                uid = accounts.user(group)
                planter = uid
                if peer == "primary":
                    planter = accounts.user(group)
                elif peer == "member":
                    planter = accounts.user(accounts.group(), member_of=[group])
                home = Home()
                self.addCleanup(home.remove)
                folder = home.home_folder / ".config" / "Halvora"
                folder.mkdir(parents=True)
                secret = home.home_folder / "secret.txt"
                text = "# the user's own\n[Settings]\nSaveInText1=4\n"
                secret.write_text(text)
                for path in (secret, folder.parent, folder):
                    os.chown(path, uid, group)
                folder.chmod(0o775)
                link = folder / "Halvora.conf"
                link.symlink_to(secret)
                os.lchown(link, planter, group)
                widget = self.start_as(home, uid, group)
                widget.window(timeout=30)
                if trusted:
                    widget.choose_orange(timeout=30)
                    wait_for(lambda: "SaveInText1=3" in secret.read_text(), timeout=30,
                             what="the save through the user's own link")
                    self.assertTrue(link.is_symlink())
                else:
                    # nothing read: "Last Sittings" leaves the orange chosen
                    self.exercise(widget)
                    self.assertEqual(secret.read_text(), text, "the user's file was rewritten")
                widget.kill()


class KilledSaves(WidgetTestCase):
    """kill -9 or a power cut during a save: what the save left beside the store goes with
    the next save."""

    def test_a_killed_save_leaves_nothing_for_good(self):
        self.home.write_store(huge_store())  # a save long enough to be caught on the way
        folder = self.home.store.parent

        def beside():
            return {p.name for p in folder.iterdir()} - {"Halvora.conf"}
        for kill in range(3):
            widget = self.start()
            widget.window(timeout=30)
            before = beside()
            widget.open_panel()
            widget.click("Label24")
            wait_for(lambda: beside() - before, timeout=60, interval=0.005,
                     what="a save to begin")
            widget.kill(signal.SIGKILL)
        self.assertTrue(beside(), "no save was caught on the way")
        widget = self.start()
        widget.window(timeout=30)
        widget.choose_orange(timeout=60)
        wait_for(lambda: not beside(), timeout=60, what="the next save to clear what was left")


class AbsurdStore(Exercise):
    """A file of hundreds of megabytes at the store's place is not ours: it is read as empty,
    never written and left as it is, and costs the widget nothing."""

    def test_a_huge_file_at_the_stores_place_is_left_alone(self):
        self.home.store.parent.mkdir(parents=True)
        with open(self.home.store, "wb") as file:
            file.write(GOOD.encode())
            file.truncate(200 * 1024 * 1024)  # the rest a hole: nothing to write on the disk
        before = os.stat(self.home.store)
        widget = self.start()
        widget.window(timeout=30)
        self.exercise(widget)  # orange stays: "Last Sittings" finds nothing to bring back
        after = os.stat(self.home.store)
        self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))
        rss_kib = int(re.search(r"VmHWM:\s+(\d+)", Path(f"/proc/{widget.pid}/status")
                                .read_text()).group(1))
        self.assertLess(rss_kib, 150 * 1024, "the widget took the file into its memory")


class NoDisplay(unittest.TestCase):
    """Started where no display can be reached: one line on standard error and status 1, where
    Qt would abort with a core dump."""

    def setUp(self):
        if not BINARY or not Path(BINARY).exists():
            self.skipTest("HALVORA_BIN does not name the built program")
        self.home = Home()
        self.addCleanup(self.home.remove)

    def run_program(self, *args, **env):
        environment = dict(os.environ, HOME=str(self.home.home_folder),
                           XDG_CONFIG_HOME=str(self.home.config),
                           XDG_RUNTIME_DIR=str(self.home.runtime),
                           XDG_CACHE_HOME=str(self.home.cache), TMPDIR=str(self.home.temp))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
            environment.pop(name, None)
        environment.update(env)
        environment = {k: v for k, v in environment.items() if v is not None}
        return subprocess.Popen([BINARY, *args], env=environment, cwd=self.home.root,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_one_line_and_status_1(self):
        not_a_socket = self.home.root / "wayland-0"
        not_a_socket.write_text("")
        cases = {
            "nothing_set": {},
            "display_pointing_nowhere": {"DISPLAY": ":65000"},
            # as from an ssh shell of a Wayland session
            "broken_wayland_display": {"WAYLAND_DISPLAY": str(not_a_socket),
                                       "XDG_SESSION_TYPE": "wayland"},
            "wayland_asked_for": {"WAYLAND_DISPLAY": "nowhere", "QT_QPA_PLATFORM": "wayland",
                                  "XDG_RUNTIME_DIR": None},
        }
        for case, env in cases.items():
            with self.subTest(case=case):
                self.assert_one_line(self.run_program(**env))

    def assert_one_line(self, program, naming=None):
        out, err = program.communicate(timeout=60)
        lines = err.decode(errors="replace").splitlines()
        self.assertEqual(program.returncode, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("halvora: cannot open the display"), lines)
        if naming:
            self.assertIn(naming, lines[0], "not the server that was asked for")

    def test_the_server_asked_for_is_the_one_named(self):
        for option in ("-display", "--display"):
            with self.subTest(option=option):
                self.assert_one_line(self.run_program(option, ":319", DISPLAY=":0"),
                                     naming='":319"')

    def test_the_offscreen_platform_still_starts(self):
        program = self.run_program(QT_QPA_PLATFORM="offscreen")
        try:
            lock = self.home.home_folder / ".cache" / "halvora" / "halvora.lock"
            wait_for(lambda: lock.exists() or program.poll() is not None, timeout=30,
                     what="the offscreen copy to take its lock")
            self.assertIsNone(program.poll(), "the offscreen copy ended")
            program.terminate()
            program.communicate(timeout=30)
            self.assertEqual(program.returncode, 0)
        finally:
            terminate(program)
            for pipe in (program.stdout, program.stderr):
                pipe.close()


if __name__ == "__main__":
    unittest.main()
