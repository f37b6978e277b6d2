"""The one-copy rule against other users, sandboxes, signals and careless launchers.

Most cases run the program as "nobody" (the tests run as root in CI), so that the files planted
by the test are another user's."""

import copy
import fcntl
import hashlib
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import harness
from harness import FORM_SPOT, NOBODY, NOTICE_TITLE, ORANGE, Display, Home, Widget, \
    WidgetTestCase, assert_stays, wait_for


def is_locked(path):
    """Whether some process holds the kernel lock on the file, asked as a second copy would."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def own_lock(home):
    """The lock in the one place under the home that every start of that home finds."""
    return home.home_folder / ".cache" / "halvora" / "halvora.lock"


def runtime_lock(home):
    """The lock in the runtime folder, named after its home: another home is another profile."""
    digest = hashlib.sha256(os.path.realpath(home.home_folder).encode()).hexdigest()[:16]
    return home.runtime / f"halvora-{digest}.lock"


class OneCopyTestCase(WidgetTestCase):
    def assert_runs_alone(self, widget, what):
        """The copy shows its window and no notice, and stays up."""
        widget.window(timeout=30)
        assert_stays(lambda: not widget.windows(NOTICE_TITLE), 0.5, f"{what}: no notice")
        self.assertTrue(widget.alive(), what)

    def assert_second_is_refused(self, home, **options):
        second = self.start(home, **options)
        self.assertEqual(second.dismiss_notice(timeout=30), 0)


@unittest.skipUnless(os.geteuid() == 0, "needs root to plant files of another user")
class OtherUsers(OneCopyTestCase):
    """What another user can leave in the folders that all users share.

    The program runs without a runtime folder, as under su, sudo -u, ssh or cron: Qt then
    falls back to $TMPDIR/runtime-<user>, which anybody can make first (here made by root for
    "nobody" and by "nobody" for root), and a lock that followed it would end up in
    $TMPDIR/halvora.lock or $TMPDIR/halvora-<uid>.lock, where anybody can plant anything."""

    def setUp(self):
        super().setUp()
        self.victim = Home(unprivileged=True)
        temp = self.victim.temp
        (temp / "runtime-nobody").mkdir(mode=0o755)
        (temp / "runtime-root").mkdir(mode=0o755)
        os.chown(temp / "runtime-root", NOBODY, NOBODY)
        self.own_file = self.victim.home_folder / "notes"
        self.own_file.write_text("mine\n")
        self.victim.give(self.own_file)

    def tearDown(self):
        super().tearDown()
        self.victim.remove()

    def start_victim(self):
        return self.start(self.victim, env={"XDG_RUNTIME_DIR": None})

    def plant(self, path, kind):
        if kind == "file":
            path.write_text("12345\nhalvora\n")
            path.chmod(0o644)
        elif kind == "fifo":
            os.mkfifo(path, 0o666)
        elif kind == "link_to_zero":
            path.symlink_to(self.victim.zero_device())
        elif kind == "link_to_own_file":
            path.symlink_to(self.own_file)
        elif kind == "folder":
            path.mkdir(mode=0o700)

    def test_planted_files_neither_stop_freeze_nor_spin_the_start(self):
        temp, uid = self.victim.temp, NOBODY
        places = {
            "shared_lock": temp / "halvora.lock",
            "per_user_lock": temp / f"halvora-{uid}.lock",
            "in_qts_runtime_fallback": temp / "runtime-nobody" / "halvora.lock",
        }
        for place, path in places.items():
            for kind in ("file", "fifo", "link_to_zero", "link_to_own_file"):
                with self.subTest(place=place, kind=kind):
                    self.plant(path, kind)
                    try:
                        first = self.start_victim()
                        self.assert_runs_alone(first, f"{kind} at {path}")
                        # the rule still holds for the user's own copies
                        self.assertEqual(self.start_victim().dismiss_notice(timeout=30), 0)
                        first.kill()
                    finally:
                        path.unlink()

    def test_a_folder_made_first_where_our_own_belongs_does_not_stop_the_start(self):
        planted = self.victim.cache / "halvora"
        planted.mkdir(mode=0o700)  # root's, in the user's cache home
        (planted / "halvora.lock").write_text("")
        self.assert_runs_alone(self.start_victim(), "another user's folder in the cache home")

    def test_another_users_copy_does_not_block_ours(self):
        theirs = Home()
        try:
            theirs.temp = self.victim.temp  # the same shared temporary folder
            other = self.start(theirs, env={"XDG_RUNTIME_DIR": None})
            other.window(timeout=30)
            self.assert_runs_alone(self.start_victim(), "while another user's copy runs")
        finally:
            theirs.remove()


class OwnLeftovers(OneCopyTestCase):
    """What the user's own past left at the lock's places: under the home, in the runtime folder."""

    @staticmethod
    def unreadable_file(path, _home):
        path.write_text("77\n")
        path.chmod(0)

    def test_leftovers_are_moved_aside(self):
        kinds = {
            "folder": lambda p, _: p.mkdir(),
            "dangling_link": lambda p, _: p.symlink_to("/nonexistent/halvora.lock"),
            "link_to_zero": lambda p, home: p.symlink_to(home.zero_device()),
            "fifo": lambda p, _: os.mkfifo(p, 0o600),
            "unreadable_old_file": self.unreadable_file,
        }
        for place in (own_lock, runtime_lock):
            for kind, make in kinds.items():
                with self.subTest(place=place.__name__, kind=kind):
                    home = Home(unprivileged=True)
                    try:
                        lock = place(home)
                        lock.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
                        for folder in (lock.parent, lock.parent.parent):
                            home.give(folder)
                        make(lock, home)
                        if home.unprivileged:
                            os.lchown(lock, NOBODY, NOBODY)
                        first = self.start(home)
                        self.assert_runs_alone(first, kind)
                        self.assert_second_is_refused(home)
                        moved = [p.name for p in lock.parent.iterdir()
                                 if p.name.startswith(lock.name + ".moved-")]
                        self.assertEqual(len(moved), 1, sorted(os.listdir(lock.parent)))
                        first.kill()
                    finally:
                        home.remove()

    def test_only_the_newest_leftovers_are_kept(self):
        lock = own_lock(self.home)
        lock.parent.mkdir(mode=0o700, parents=True)
        for n in range(1, 8):
            (lock.parent / f"halvora.lock.moved-{n}000-1").write_text("")
        os.mkfifo(lock, 0o600)
        first = self.start()
        self.assert_runs_alone(first, "with seven leftovers moved aside before")
        moved = sorted(p.name for p in lock.parent.iterdir() if ".moved-" in p.name)
        self.assertEqual(len(moved), 3, moved)
        self.assertIn("halvora.lock.moved-7000-1", moved)


class Signals(OneCopyTestCase):
    def test_each_signal_ends_it_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                widget = self.start()
                widget.window(timeout=30)
                self.assertTrue(is_locked(own_lock(self.home)))
                widget.process.send_signal(sig)
                self.assertEqual(widget.wait(30), 0)
                self.assertFalse(is_locked(own_lock(self.home)), "the lock was kept")
                self.assert_runs_alone(self.start(), f"after {sig.name}")
                self.widgets[-1].kill()

    def test_a_signal_during_the_notice_ends_it_cleanly(self):
        first = self.start()
        first.window(timeout=30)
        second = self.start()
        second.notice(timeout=30)
        second.process.send_signal(signal.SIGTERM)
        self.assertEqual(second.wait(30), 0)
        self.assertTrue(first.alive())

    def test_losing_the_display_ends_it_cleanly(self):
        display = Display()
        try:
            widget = Widget(display, self.home)
            self.widgets.append(widget)
            widget.window(timeout=30)
            self.assertTrue(is_locked(own_lock(self.home)))
            display.server.terminate()  # the X server goes, as at logout
            self.assertEqual(widget.wait(30), 0)
            self.assertFalse(is_locked(own_lock(self.home)))
        finally:
            display.stop()
        self.assert_runs_alone(self.start(), "after the display went away")


class WaylandSession:
    """A headless Weston of the test's own, standing in for the X display."""

    def __init__(self, home):
        self.socket = f"halvora-lost-{os.getpid()}"
        self._env = dict(os.environ, XDG_RUNTIME_DIR=str(home.runtime),
                         WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland")
        self._env.pop("DISPLAY", None)
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket}",
             "--width=800", "--height=400", "--idle-time=0"],
            env=self._env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: (home.runtime / self.socket).exists(), what="weston's socket")

    def env(self, **extra):
        return dict(self._env, **extra)

    def stop(self):
        harness.terminate(self.compositor)


class LostWayland(OneCopyTestCase):
    @unittest.skipUnless(shutil.which("weston"), "weston is not installed")
    def test_losing_the_wayland_compositor_ends_it_cleanly(self):
        session = WaylandSession(self.home)
        try:
            widget = Widget(session, self.home)
            self.widgets.append(widget)
            wait_for(lambda: is_locked(own_lock(self.home)), timeout=30, what="the lock")
            session.compositor.terminate()  # the compositor goes, as at logout
            self.assertEqual(widget.wait(30), 0)
            self.assertFalse(is_locked(own_lock(self.home)))
        finally:
            session.stop()


# A small init for the sandbox: it passes SIGTERM on to the program and ends with its status.
SANDBOX_INIT = 'trap \'kill -TERM "$child"\' TERM; "$@" & child=$!; wait "$child"; wait "$child"'


class Sandbox(OneCopyTestCase):
    """Started in a fresh PID namespace with its own /proc each time, as a sandbox runs it:
    every copy gets the same low PID."""

    def start_in_sandbox(self):
        prefix = ["unshare", "--pid", "--fork", "--mount-proc", "--", "sh", "-c", SANDBOX_INIT,
                  "sandbox-init"]
        widget = self.start(prefix=prefix)
        # the window names the PID the program has inside its namespace
        widget.pid = 2
        return widget

    def init_of(self, widget):
        unshare = widget.process.pid
        children = Path(f"/proc/{unshare}/task/{unshare}/children").read_text().split()
        return int(children[0])

    def test_restart_after_sigterm_in_a_fresh_pid_namespace(self):
        probe = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"no PID namespaces here: {probe.stderr.decode().strip()}")
        for round_ in range(3):
            with self.subTest(round=round_):
                widget = self.start_in_sandbox()
                self.assert_runs_alone(widget, f"start {round_ + 1} in a sandbox")
                os.kill(self.init_of(widget), signal.SIGTERM)
                self.assertEqual(widget.wait(30), 0)


class Descriptors(OneCopyTestCase):
    def test_started_with_standard_error_closed(self):
        # without a runtime folder Qt has a warning to write at start
        first = self.start(close_stderr=True, env={"XDG_RUNTIME_DIR": None})
        first.window(timeout=30)
        second = self.start(close_stderr=True, env={"XDG_RUNTIME_DIR": None})
        self.assertEqual(second.dismiss_notice(timeout=30), 0)
        first.click("Label5")
        self.assertEqual(first.wait(30), 0)


class ManyAtOnce(OneCopyTestCase):
    def test_fifty_copies_released_at_the_same_instant(self):
        gate = Path(tempfile.mkdtemp(prefix="halvora-gate-")) / "gate"
        os.mkfifo(gate)
        try:
            # each copy waits at the gate in a shell that then becomes the program itself
            wait_at_gate = ["sh", "-c", 'read -r _ < "$0"; exec "$@"', str(gate)]
            copies = [self.start(prefix=wait_at_gate) for _ in range(50)]
            wait_for(lambda: all(Path(f"/proc/{c.pid}/stat").read_text().split()[2] == "S"
                                 for c in copies), timeout=60, what="every copy at the gate")
            with open(gate, "w") as opened:
                opened.write("\n" * len(copies))
            seen = {}  # copy -> "notice" or "window", as each shows one

            def look():
                for copy in copies:
                    if copy not in seen:
                        if copy.windows(NOTICE_TITLE):
                            seen[copy] = "notice"
                        elif copy._mapped_main_window():
                            seen[copy] = "window"
                return len(seen) == len(copies)

            wait_for(look, timeout=180, interval=0.5,
                     what="every copy to show its window or the notice")
            winners = [c for c, shown in seen.items() if shown == "window"]
            self.assertEqual(len(winners), 1, "not exactly one widget")
            winner = winners[0]
            for copy in copies:
                if copy is not winner:
                    self.assertEqual(copy.dismiss_notice(timeout=60), 0)
            self.assertFalse(winner.windows(NOTICE_TITLE))
            self.assertTrue(winner.alive())
        finally:
            gate.unlink()
            gate.parent.rmdir()


class PrivateCheckout(OneCopyTestCase):
    """A checkout in a folder that other users cannot enter, as mktemp -d makes it."""

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the program as another user")
    def test_another_user_runs_the_program_of_a_private_checkout(self):
        private = Path(tempfile.mkdtemp(prefix="halvora-checkout-"))
        home = Home(unprivileged=True)
        try:
            program = private / "halvora"
            shutil.copy2(harness.BINARY, program)
            suppressions = private / "lsan.supp"
            suppressions.write_text("leak:libdbus-1.so\n")
            # as the sanitized run names its suppressions; LeakSanitizer aborts at exit when
            # it cannot read them
            options = {"program": str(program),
                       "env": {"LSAN_OPTIONS": f"suppressions={suppressions}"}}
            first = self.start(home, **options)
            first.window(timeout=30)
            second = self.start(home, **options)
            self.assertEqual(second.dismiss_notice(timeout=30), 0)
        finally:
            home.remove()
            shutil.rmtree(private)


class Environments(OneCopyTestCase):
    """Two starts of one user that see different environments: a desktop start and one from
    su -, ssh or cron. One home is one widget; another home is another profile."""

    def test_one_home_is_one_widget_whatever_the_environment(self):
        other = Home()
        self.addCleanup(other.remove)
        cases = {
            "desktop_then_terminal": ({}, {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None}),
            "terminal_then_desktop": ({"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None}, {}),
            "another_cache_home": ({}, {"XDG_CACHE_HOME": str(other.cache)}),
            "another_runtime_folder": ({}, {"XDG_RUNTIME_DIR": str(other.runtime)}),
            "another_tmpdir": ({"XDG_RUNTIME_DIR": None}, {"XDG_RUNTIME_DIR": None,
                                                            "TMPDIR": str(other.temp)}),
        }
        for case, (first_env, second_env) in cases.items():
            with self.subTest(case=case):
                first = self.start(env=first_env)
                self.assert_runs_alone(first, case)
                self.assert_second_is_refused(self.home, env=second_env)
                first.kill()

    def test_another_home_in_the_same_session_runs_its_own(self):
        profile = Home()
        profile.runtime = self.home.runtime  # one desktop session, two profiles
        profile.cache = self.home.cache
        first = self.start()
        self.assert_runs_alone(first, "the first profile")
        self.assert_runs_alone(self.start(profile), "the second profile")

    def test_a_cache_home_not_made_yet_is_made_private(self):
        home = Home(unprivileged=True)
        self.addCleanup(home.remove)
        cache = home.home_folder / ".local" / "cache"
        env = {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": str(cache), "HOME": None}
        first = self.start(home, env=env)
        self.assert_runs_alone(first, "with a cache home not made yet")
        self.assert_second_is_refused(home, env=env)
        self.assertEqual(stat.S_IMODE(cache.stat().st_mode), 0o700)


class OwnFolders(OneCopyTestCase):
    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the program as another user")
    def test_a_loose_folder_of_the_users_is_tightened(self):
        home = Home(unprivileged=True)
        self.addCleanup(home.remove)
        folder = own_lock(home).parent
        folder.mkdir(parents=True)
        for made in (folder.parent, folder):
            made.chmod(0o755)  # as a copy of the home that kept no modes leaves them
            home.give(made)
        first = self.start(home, env={"XDG_RUNTIME_DIR": None})
        self.assert_runs_alone(first, "with a loose lock folder")
        self.assert_second_is_refused(home, env={"XDG_RUNTIME_DIR": None})
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)


class RemovedWhileRunning(OneCopyTestCase):
    """A cache cleaner, rm -rf ~/.cache, the lock in the runtime folder deleted: the copy
    takes its place again, and the next start is still refused."""

    def test_the_copy_takes_its_place_again(self):
        removals = {
            # the second start then finds only the place that was removed
            "whole_cache": (own_lock, lambda home: shutil.rmtree(home.home_folder / ".cache",
                                                                 ignore_errors=True),
                            {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None}),
            "runtime_lock": (runtime_lock, lambda home: runtime_lock(home).unlink(), {}),
        }
        for case, (place, remove, second_env) in removals.items():
            with self.subTest(case=case):
                first = self.start()
                first.window(timeout=30)
                remove(self.home)
                self.assertFalse(is_locked(place(self.home)))
                wait_for(lambda: is_locked(place(self.home)), timeout=30,
                         what=f"the lock taken again after {case}")
                self.assert_second_is_refused(self.home, env=second_env)
                first.kill()


class CacheCleaner(OneCopyTestCase):
    """A cache cleaner removes the lock file of a running copy, and the user starts the widget
    again at once, where ~/.cache is the only place they share (ssh, cron, a container) or the
    second start has no runtime folder. The running copy still holds the removed file; the
    start must see it there, however long the running copy takes to make the lock anew."""

    NO_RUNTIME = {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None}
    CASES = {
        "whole_cache_no_runtime_folder": (NO_RUNTIME, "cache", NO_RUNTIME),
        "lock_alone_no_runtime_folder": (NO_RUNTIME, "lock", NO_RUNTIME),
        "whole_cache_desktop_then_terminal": ({"XDG_CACHE_HOME": None}, "cache", NO_RUNTIME),
        "whole_cache_terminal_then_desktop": (NO_RUNTIME, "cache", {"XDG_CACHE_HOME": None}),
    }

    def remove(self, what):
        if what == "cache":
            shutil.rmtree(self.home.home_folder / ".cache")
        else:
            own_lock(self.home).unlink()

    def assert_takes_it_again(self, first, case):
        wait_for(lambda: is_locked(own_lock(self.home)), timeout=30,
                 what=f"the lock taken again after {case}")
        self.assertTrue(first.alive(), case)
        self.assertFalse(first.windows(NOTICE_TITLE), case)

    def test_a_start_while_the_running_copy_cannot_take_it_again_is_refused(self):
        for case, (first_env, what, second_env) in self.CASES.items():
            with self.subTest(case=case):
                first = self.start(env=first_env)
                first.window(timeout=30)
                # stopped, the running copy takes nothing again until the second start is done
                first.process.send_signal(signal.SIGSTOP)
                try:
                    self.remove(what)
                    self.assert_second_is_refused(self.home, env=second_env)
                finally:
                    first.process.send_signal(signal.SIGCONT)
                self.assert_takes_it_again(first, case)
                self.assert_second_is_refused(self.home, env=second_env)
                first.kill()

    def test_a_start_right_after_the_removal_is_refused(self):
        for case, (first_env, what, second_env) in self.CASES.items():
            with self.subTest(case=case):
                first = self.start(env=first_env)
                first.window(timeout=30)
                self.remove(what)
                self.assert_second_is_refused(self.home, env=second_env)
                self.assert_takes_it_again(first, case)
                first.kill()

    def test_a_start_that_had_the_new_file_delays_the_copy_only_while_it_holds_it(self):
        first = self.start(env=self.NO_RUNTIME)
        first.window(timeout=30)
        lock = own_lock(self.home)
        lock.unlink()
        # as a start does that took the new file before the running copy came back for it
        held = os.open(lock, os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            time.sleep(1)  # past the running copy's first try, which then fails
        finally:
            os.close(held)
        # soon, and well before the slow look of every two minutes
        self.assert_takes_it_again(first, "a start that held the new file")
        self.assert_second_is_refused(self.home, env=self.NO_RUNTIME)

    def test_a_removal_right_after_the_lock_is_taken_again_is_seen(self):
        first = self.start(env=self.NO_RUNTIME)
        first.window(timeout=30)
        lock = own_lock(self.home)
        for _ in range(20):
            wait_for(lambda: is_locked(lock), timeout=30, what="the lock taken again")
            lock.unlink()  # the moment it is there: between taking it and watching it, maybe
        # well before the slow look that finds what nothing reported
        self.assert_takes_it_again(first, "removals one after another")
        self.assert_second_is_refused(self.home, env=self.NO_RUNTIME)


class NoticeTitle(OneCopyTestCase):
    """The notice's title as window lists read it: _NET_WM_NAME in UTF-8, and the ICCCM's
    WM_NAME in Latin-1 or COMPOUND_TEXT, whatever the locale's character set."""

    def names(self, window):
        """{property: (type, text)}, as xprop decodes them in a UTF-8 locale."""
        shown = subprocess.run(["xprop", "-id", window, "WM_NAME", "_NET_WM_NAME"],
                               env=self.display.env(LC_ALL="C.UTF-8"), capture_output=True,
                               text=True, timeout=20).stdout
        return {name: (kind, text) for name, kind, text in
                re.findall(r'^(\w+)\((\w+)\) = "(.*)"$', shown, re.M)}

    def test_the_title_is_set_as_the_window_system_expects_in_every_locale(self):
        for locale in ("C", "POSIX", "C.UTF-8"):
            with self.subTest(locale=locale):
                env = {"LC_ALL": locale, "LANG": locale}
                first = self.start(env=env)
                second = None
                try:
                    first.window(timeout=30)
                    second = self.start(env=env)
                    # found by its _NET_WM_NAME, as xdotool finds it only by a WM_NAME it reads
                    notice = wait_for(lambda: [w for w in second.windows() if self.names(w).get(
                        "_NET_WM_NAME", (None, None))[1] == NOTICE_TITLE], timeout=30,
                        what="the notice")[0]
                    names = self.names(notice)
                    self.assertEqual(names.get("_NET_WM_NAME"), ("UTF8_STRING", NOTICE_TITLE))
                    self.assertIn(names.get("WM_NAME", (None,))[0], ("STRING", "COMPOUND_TEXT"))
                    self.assertEqual(names["WM_NAME"][1], NOTICE_TITLE, "WM_NAME garbled")
                    self.assertEqual(second.dismiss_notice(timeout=30), 0)
                finally:
                    first.kill()
                    if second:
                        second.kill()


@unittest.skipUnless(os.geteuid() == 0, "needs root to mount a file system")
class UnusableRuntimeFolder(OneCopyTestCase):
    def test_a_runtime_folder_out_of_inodes_leaves_the_next_place(self):
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,nr_inodes=1,mode=0700",
                                  "tmpfs", str(self.home.runtime)], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs: {mounted.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(self.home.runtime)],
                        capture_output=True)
        first = self.start()
        self.assert_runs_alone(first, "with a full runtime folder")
        self.assert_second_is_refused(self.home)


class HeldFolder(OneCopyTestCase):
    def test_lock_folders_held_by_another_process_do_not_hold_up_the_start(self):
        # a leftover at each place that needs the folder's turn to be moved aside, with the
        # name earlier versions gave the lock in the runtime folder among them
        leftovers = (own_lock(self.home), runtime_lock(self.home),
                     self.home.runtime / "halvora.lock")
        for leftover in leftovers:
            leftover.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
            os.mkfifo(leftover, 0o600)
        for folder in {leftover.parent for leftover in leftovers}:
            held = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            self.addCleanup(os.close, held)
            fcntl.flock(held, fcntl.LOCK_EX)
        first = self.start()
        self.assert_runs_alone(first, "while another process holds the lock folders")
        self.assert_second_is_refused(self.home)  # by the lock in the cache home
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait(30), 0)


@unittest.skipUnless(os.geteuid() == 0, "needs root")
class RootWithTheUsersHome(OneCopyTestCase):
    """sudo -E halvora, or sudo keeping HOME: root's copy sees the user's folders."""

    def test_root_leaves_nothing_in_the_users_home(self):
        user = Home(unprivileged=True)
        self.addCleanup(user.remove)
        as_root = copy.copy(user)
        as_root.unprivileged = False
        roots = self.start(as_root)
        roots.window(timeout=30)
        roots.choose_orange(timeout=30)
        roots.click("Label42")  # "Last Sittings": the choice lasts the run
        assert_stays(lambda: roots.pixel(*FORM_SPOT) == ORANGE, 0.3, "the orange window")
        left = [str(p) for folder in (user.home_folder, user.config, user.cache, user.runtime)
                for p in [folder, *folder.rglob("*")] if p.lstat().st_uid != NOBODY]
        self.assertEqual(left, [], "root's files in the user's folders")
        roots.kill()
        first = self.start(user)
        self.assert_runs_alone(first, "the user's own start afterwards")
        self.assert_second_is_refused(user)
        first.choose_orange(timeout=30)
        wait_for(lambda: b"SaveInText1=3" in (user.read_store() or b""), timeout=30,
                 what="the user's own save")


if __name__ == "__main__":
    unittest.main()
