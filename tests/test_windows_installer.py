"""The Windows installer and the portable zip, under Wine in a Wine prefix of the test's own.

Each case installs silently, starts the installed program on the test's own Xvfb, makes a
choice in it, uninstalls silently, and checks that nothing of the program is left but that
choice in HKCU\\Software\\Halvora\\Halvora. An update and an uninstall meet the widget
running, and one that cannot close; the licences ship with both packages."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from harness import Display, centre, terminate, wait_for

INSTALLER = os.environ.get("HALVORA_WINDOWS_INSTALLER", "")
PORTABLE_ZIP = os.environ.get("HALVORA_WINDOWS_ZIP", "")
WINE = os.environ.get("HALVORA_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("HALVORA_WINESERVER", "wineserver")
WINE_FONTS = Path("/usr/share/wine/fonts")

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvora"
SETTINGS_KEY = r"HKCU\Software\Halvora\Halvora"
WIDTH, HEIGHT = 563, 140
MENU = Path("Microsoft/Windows/Start Menu/Programs")
SOURCE = Path(__file__).resolve().parent.parent
PROGRAM_FILES = ["halvora.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
                 "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "libstdc++-6.dll",
                 "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "Uninstall.exe"]
# The licences beside the program: texts shipped as this machine has them, and notices with
# what each must name.
LICENCE_COPIES = {
    "Halvora.txt": SOURCE / "LICENSE",
    "LGPL-3.txt": Path("/usr/share/common-licenses/LGPL-3"),
    "GPL-3.txt": Path("/usr/share/common-licenses/GPL-3"),
}
LICENCE_NOTICES = {
    "Qt.txt": ["Qt 6.4.2", "Debian's qt6-base source package", '"upstream_" or "cve-"',
               "LGPL-3.txt"],
    "Qt-copyright.txt": ["The Qt Company", "LGPL-3"],
    "GCC-runtime.txt": ["GCC RUNTIME LIBRARY EXCEPTION", "libstdc++"],
    "winpthreads.txt": ["winpthreads"],
    "README.txt": ["Qt6Core.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll",
                   "libwinpthread-1.dll"],
}


class WinePrefix:
    """A Wine prefix, and a home for Wine to link its user folders to, in a temporary folder."""

    def __init__(self, display):
        self.root = Path(tempfile.mkdtemp(prefix="halvora-wine-"))
        self.path = self.root / "prefix"
        self.home = self.root / "home"
        self.home.mkdir()
        self.display = display
        # No Mono or Gecko prompts at start-up, and no menu entries in a desktop's menus for
        # the shortcuts the installer makes.
        self.env = display.env(
            WINEPREFIX=str(self.path), WINEDEBUG="-all", HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.home / ".config"), XDG_DATA_HOME=str(self.home / ".local"),
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
            # Wine reads the names of Unix files in the locale's character set.
            LC_ALL="C.UTF-8")
        self.run("wineboot", "--init", timeout=300)
        self.settle()
        # Debian's Wine looks for its own fonts where its NT layer cannot see them; without
        # them the program's captions would fall back to other families.
        fonts = self.drive / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in WINE_FONTS.glob("*"):
            shutil.copy(font, fonts)

    @property
    def drive(self):
        return self.path / "drive_c"

    def user_folder(self):
        users = [p for p in (self.drive / "users").iterdir()
                 if p.name != "Public" and not p.is_symlink()]
        assert len(users) == 1, users
        return users[0]

    def run(self, *command, timeout=120, check=True):
        """Runs a Windows program to its end. Its output goes to a file, not a pipe: a program
        that it starts (the installer starts the widget again) holds its output open for as
        long as that one runs."""
        with tempfile.TemporaryFile() as output:
            result = subprocess.run([WINE, *command], env=self.env, stdout=output,
                                    stderr=subprocess.STDOUT, timeout=timeout)
            output.seek(0)
            result.stdout = output.read().decode(errors="replace")
        if check and result.returncode != 0:
            raise AssertionError(f"wine {command} exited with {result.returncode}: "
                                 f"{result.stdout}")
        return result

    def start(self, program):
        return subprocess.Popen([WINE, str(program)], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def settle(self):
        """Waits until every process of the prefix has ended and the registry is on disk."""
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=300, check=True)

    def reg_query(self, key):
        """The values under a key as {name: data}, or None when the key does not exist."""
        result = self.run("reg", "query", key, "/s", check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            match = re.match(r"\s+(\S.*?)\s+REG_\w+\s*(.*)$", line)
            if match:
                values[match.group(1)] = match.group(2).strip()
        return values

    def registry_mentions(self):
        """Registry keys and values that name the program, outside the user's settings."""
        found = []
        for hive in ("system.reg", "user.reg"):
            section = ""
            for line in (self.path / hive).read_text(errors="replace").splitlines():
                if line.startswith("["):
                    section = line
                if "halvora" not in line.lower():
                    continue
                if re.match(r"\[software\\\\halvora(\]|\\\\)", section.lower()):
                    continue  # the user's settings, and the key above them
                found.append(f"{hive}: {section} {line}")
        return found

    def files_named(self):
        return sorted(str(p.relative_to(self.drive)) for p in self.drive.rglob("*")
                      if "halvora" in p.name.lower())

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60, check=False)
        shutil.rmtree(self.root, ignore_errors=True)


def existing(base, relative):
    """The path, its names matched without regard to case as Windows does, or None."""
    path = Path(base)
    for name in Path(relative).parts:
        matches = [p for p in path.iterdir() if p.name.lower() == name.lower()] \
            if path.is_dir() else []
        if not matches:
            return None
        path = matches[0]
    return path


def mapped_windows(display):
    """The program's windows that are on screen at its own size."""
    found = []
    for window in display.run("xdotool", "search", "--onlyvisible", "--name", "^Form1$").split():
        info = display.run("xwininfo", "-id", window)
        if f"Width: {WIDTH}" in info and f"Height: {HEIGHT}" in info:
            found.append(window)
    return found


def mapped_window(display):
    """The program's window, once it is on screen at its own size."""
    return next(iter(mapped_windows(display)), None)


def require(path, what):
    """A package named but missing fails the test: it was to be built."""
    if not Path(path).is_file():
        raise AssertionError(f"{path} is missing: the Windows build did not make the {what}")


def assert_licences(test, folder):
    """The licences beside the program: the texts taken from this machine as they are, and
    the notices naming what they cover."""
    for name, source in LICENCE_COPIES.items():
        with test.subTest(licence=name):
            shipped = existing(folder, f"licenses/{name}")
            test.assertIsNotNone(shipped, f"{folder} has no licenses/{name}")
            test.assertEqual(shipped.read_bytes(), source.read_bytes(),
                             f"licenses/{name} is not {source}")
    for name, phrases in LICENCE_NOTICES.items():
        with test.subTest(licence=name):
            shipped = existing(folder, f"licenses/{name}")
            test.assertIsNotNone(shipped, f"{folder} has no licenses/{name}")
            text = shipped.read_text(encoding="utf-8", errors="replace")
            for phrase in phrases:
                test.assertIn(phrase, text, f"licenses/{name}")


class OnScreen:
    """A copy of the program on the test's display, found by its window; process is None for
    a copy that the installer started."""

    def __init__(self, test, display, process=None):
        self.test = test
        self.display = display
        self.process = process
        self.window = wait_for(lambda: mapped_window(display), 120, interval=0.5,
                               what="the program's window")

    def click(self, element):
        info = self.display.run("xwininfo", "-id", self.window)
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        x, y = centre(element)
        self.display.move_pointer(left + x, top + y)
        self.display.xdotool("click", "1")

    def shown(self):
        return self.window in mapped_windows(self.display)

    def end_with_x(self):
        self.click("Label5")
        wait_for(lambda: not self.shown(), 60, interval=0.2, what="the window to close on X")
        if self.process:
            self.test.assertEqual(self.process.wait(60), 0, "X must end the program with 0")


def change_times(folder):
    """When each file under the folder was last written, by its path inside it."""
    return {str(p.relative_to(folder)): p.stat().st_ctime_ns for p in folder.rglob("*")
            if p.is_file()}


@unittest.skipUnless(INSTALLER, "HALVORA_WINDOWS_INSTALLER names no installer to test")
class InstallerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require(INSTALLER, "installer")
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def setUp(self):
        self.prefix = WinePrefix(self.display)
        self.addCleanup(self.prefix.stop)

    def per_user_folder(self):
        return self.prefix.user_folder() / "AppData/Local/Programs/Halvora"

    def windows_path(self, path):
        return "C:\\" + str(path.relative_to(self.prefix.drive)).replace("/", "\\")

    def install(self, *args, expect=0):
        result = self.prefix.run(INSTALLER, *args, timeout=300, check=False)
        self.assertEqual(result.returncode, expect,
                         f"the installer {args} ended with {result.returncode}")

    def quiet_uninstall(self, root="HKCU"):
        """Runs the quiet uninstall that the install registered, word for word, as a package
        manager or a script runs it, and gives its status. The registered line is run by the
        Windows shell from a batch file, so that Wine's quoting of arguments plays no part."""
        entry = self.prefix.reg_query(f"{root}\\{UNINSTALL_KEY}")
        self.assertIsNotNone(entry, f"no uninstall entry under {root}")
        command = entry.get("QuietUninstallString", "")
        self.assertTrue(command, "no quiet uninstall registered")
        script = self.prefix.drive / "quiet-uninstall.cmd"
        script.write_text(f"@{command}\r\n@exit /b %errorlevel%\r\n")
        try:
            return self.prefix.run("cmd", "/c", "C:\\quiet-uninstall.cmd", timeout=300,
                                   check=False).returncode
        finally:
            script.unlink()

    def start(self, program):
        """Starts the program and waits for its window."""
        process = self.prefix.start(program)
        self.addCleanup(terminate, process)
        return OnScreen(self, self.display, process)

    def run_and_choose(self, program):
        """Starts the program, waits for its window and makes a choice that it stores."""
        widget = self.start(program)

        # "Color" opens the panel; a back-colour swatch is a choice that is saved at once. Both
        # again while the store stays empty: a window just mapped may not take clicks yet, and
        # once the panel is open it covers "Color", so a second click there does nothing.
        def choose():
            widget.click("Label6")
            widget.click("Label22")
            return self.prefix.reg_query(SETTINGS_KEY)

        wait_for(choose, 60, interval=1, what="the choice in " + SETTINGS_KEY)
        self.assertEqual(self.prefix.reg_query(SETTINGS_KEY + "\\Settings").get("SaveInText1"),
                         "5", "the green back colour")
        widget.click("Label16")  # the panel's X
        widget.end_with_x()
        self.prefix.settle()

    def check_all_gone(self, install_dir, choice_made=True):
        """Nothing of the program is left: no file, no registry entry, no window; only the
        user's own choices stay, for a later install."""
        self.assertFalse(install_dir.exists(), sorted(map(str, install_dir.rglob("*"))))
        self.assertEqual(self.prefix.files_named(), [])
        self.assertEqual(self.prefix.registry_mentions(), [])
        self.assertIsNone(self.prefix.reg_query("HKCU\\" + UNINSTALL_KEY))
        self.assertIsNone(self.prefix.reg_query("HKLM\\" + UNINSTALL_KEY))
        self.assertEqual(mapped_windows(self.display), [], "a widget still runs")
        if choice_made:
            self.assertTrue(self.prefix.reg_query(SETTINGS_KEY),
                            "the user's own choices must stay for a later install")

    def test_install_run_uninstall(self):
        user = self.prefix.user_folder()
        # (command line, root key, folder, start menu, start-at-login shortcut expected)
        cases = [
            (["/S"], "HKCU", self.per_user_folder(), user / "AppData/Roaming", False),
            (["/S", "/StartAtLogin"], "HKCU", self.per_user_folder(), user / "AppData/Roaming",
             True),
            (["/S", "/AllUsers"], "HKLM", self.prefix.drive / "Program Files/Halvora",
             self.prefix.drive / "ProgramData", False),
        ]
        for args, root, install_dir, menu_root, at_login in cases:
            with self.subTest(args=args):
                self.install(*args)
                self.prefix.settle()
                program = install_dir / "halvora.exe"
                for name in PROGRAM_FILES:
                    self.assertTrue((install_dir / name).is_file(), name)
                assert_licences(self, install_dir)
                self.assertIsNotNone(existing(menu_root, MENU / "Halvora.lnk"))
                self.assertEqual(existing(menu_root, MENU / "Startup/Halvora.lnk") is not None,
                                 at_login)

                entry = self.prefix.reg_query(f"{root}\\{UNINSTALL_KEY}")
                self.assertIsNotNone(entry, f"no uninstall entry under {root}")
                windows_dir = self.windows_path(install_dir)
                self.assertEqual(entry.get("DisplayName"), "Halvora")
                self.assertEqual(entry.get("Publisher"), "Halvora")
                self.assertRegex(entry.get("DisplayVersion", ""), r"^\d+\.\d+\.\d+$")
                self.assertEqual(entry.get("DisplayIcon", "").lower(),
                                 f"{windows_dir}\\halvora.exe,0".lower())
                self.assertEqual(entry.get("UninstallString", "").lower().split('"')[1],
                                 f"{windows_dir}\\Uninstall.exe".lower())

                self.run_and_choose(program)

                self.assertEqual(self.quiet_uninstall(root), 0)
                # ended with its work done: only the uninstaller itself is left, for its copy
                # in the temporary folder to remove once it has ended
                left = sorted(p.name for p in install_dir.iterdir()) if install_dir.exists() else []
                self.assertIn(left, ([], ["Uninstall.exe"]), "ended before its work was done")
                self.assertIsNone(self.prefix.reg_query(f"{root}\\{UNINSTALL_KEY}"))
                self.prefix.settle()
                self.check_all_gone(install_dir)
                self.assertIsNone(existing(menu_root, MENU / "Halvora.lnk"))
                self.assertIsNone(existing(menu_root, MENU / "Startup/Halvora.lnk"))

    def test_start_at_login_is_for_the_installing_user_beside_an_install_for_all_users(self):
        user_startup = self.prefix.user_folder() / "AppData/Roaming"
        everyone = self.prefix.drive / "ProgramData"
        install_dir = self.prefix.drive / "Program Files/Halvora"
        self.install("/S", "/AllUsers")
        self.install("/S", "/StartAtLogin")
        self.prefix.settle()
        # the update went where the install for all users is
        self.assertIsNotNone(self.prefix.reg_query("HKLM\\" + UNINSTALL_KEY))
        self.assertIsNone(self.prefix.reg_query("HKCU\\" + UNINSTALL_KEY))
        self.assertIsNone(existing(everyone, MENU / "Startup/Halvora.lnk"),
                          "the login shortcut would start the widget for every user")
        self.assertIsNotNone(existing(user_startup, MENU / "Startup/Halvora.lnk"))
        self.prefix.run(str(install_dir / "Uninstall.exe"), "/S", timeout=300)
        self.prefix.settle()
        self.assertIsNone(existing(user_startup, MENU / "Startup/Halvora.lnk"))
        self.assertFalse(install_dir.exists())

    def install_and_start(self):
        """Installs for the current user and starts the installed widget: gives the folder,
        when each file in it was written, and the running copy."""
        install_dir = self.per_user_folder()
        self.install("/S")
        self.prefix.settle()
        return install_dir, change_times(install_dir), self.start(install_dir / "halvora.exe")

    def test_upgrade_over_the_running_widget_replaces_every_file_and_starts_it_again(self):
        install_dir, before, running = self.install_and_start()
        self.install("/S")
        self.assertEqual(running.process.wait(60), 0, "the widget must end as its X ends it")
        after = change_times(install_dir)
        self.assertEqual(sorted(after), sorted(before))
        self.assertEqual([name for name in before if after[name] == before[name]], [],
                         "files the upgrade did not replace")
        # Started again by the installer. The old copy's window went with its process, and X
        # may give the new one the same number.
        again = OnScreen(self, self.display)
        again.end_with_x()
        self.prefix.settle()

    def test_uninstall_with_the_widget_running_leaves_nothing(self):
        cases = {
            "as_it_is": lambda install_dir: self.prefix.run(
                str(install_dir / "Uninstall.exe"), "/S", timeout=300).returncode,
            "the_registered_quiet_uninstall": lambda _: self.quiet_uninstall(),
        }
        for case, uninstall in cases.items():
            with self.subTest(case=case):
                install_dir, _, running = self.install_and_start()
                self.assertEqual(uninstall(install_dir), 0)
                self.assertEqual(running.process.wait(60), 0,
                                 "the widget must end as its X ends it")
                self.prefix.settle()
                self.check_all_gone(install_dir, choice_made=False)

    def test_a_widget_that_does_not_close_leaves_everything_as_it_was(self):
        install_dir, before, running = self.install_and_start()
        # A copy that cannot answer: its Wine process is held still.
        os.kill(running.process.pid, signal.SIGSTOP)
        try:
            self.install("/S", expect=2)
            self.assertEqual(change_times(install_dir), before, "the upgrade changed files")
            # The uninstaller run in place, as "_?=" has it, so that its status is its own.
            result = self.prefix.run(str(install_dir / "Uninstall.exe"), "/S",
                                     f"_?={self.windows_path(install_dir)}", timeout=300,
                                     check=False)
            self.assertEqual(result.returncode, 2, "the uninstall must fail")
            self.assertEqual(change_times(install_dir), before, "the uninstall changed files")
            self.assertIsNotNone(self.prefix.reg_query("HKCU\\" + UNINSTALL_KEY))
            # the line a package manager runs says so too
            self.assertEqual(self.quiet_uninstall(), 2, "the quiet uninstall must fail")
            self.assertEqual(change_times(install_dir), before, "the uninstall changed files")
            self.assertIsNotNone(self.prefix.reg_query("HKCU\\" + UNINSTALL_KEY))
        finally:
            os.kill(running.process.pid, signal.SIGCONT)
        running.end_with_x()


@unittest.skipUnless(PORTABLE_ZIP, "HALVORA_WINDOWS_ZIP names no portable zip to test")
class PortableZipTest(unittest.TestCase):

    def test_unpacked_folder_runs_from_a_folder_with_spaces_and_other_letters(self):
        require(PORTABLE_ZIP, "portable zip")
        display = Display()
        self.addCleanup(display.stop)
        prefix = WinePrefix(display)
        self.addCleanup(prefix.stop)
        target = prefix.drive / "Mes outils é" / "Сессии рынка"
        with zipfile.ZipFile(PORTABLE_ZIP) as archive:
            archive.extractall(target)
        programs = list(target.glob("*/halvora.exe"))
        self.assertEqual(len(programs), 1, "the zip holds one folder with halvora.exe in it")
        assert_licences(self, programs[0].parent)
        process = prefix.start(programs[0])
        self.addCleanup(terminate, process)
        widget = OnScreen(self, display, process)

        def choose():
            widget.click("Label6")
            widget.click("Label24")  # orange back
            return prefix.reg_query(SETTINGS_KEY + "\\Settings")

        stored = wait_for(choose, 60, interval=1, what="the choice in the registry")
        self.assertEqual(stored.get("SaveInText1"), "3")
        widget.click("Label16")
        widget.end_with_x()


if __name__ == "__main__":
    unittest.main()
