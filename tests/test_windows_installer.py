"""The Windows installer and the portable zip, under Wine in a Wine prefix of the test's own.

Each case installs silently, starts the installed program on the test's own Xvfb, makes a
choice in it, uninstalls silently, and checks that nothing of the program is left but that
choice in HKCU\\Software\\Halvora\\Halvora."""

import os
import re
import shutil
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
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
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
        result = subprocess.run([WINE, *command], env=self.env, capture_output=True, text=True,
                                errors="replace", timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"wine {command} exited with {result.returncode}: "
                                 f"{result.stdout}{result.stderr}")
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


def mapped_window(display):
    """The program's window, once it is on screen at its own size."""
    for window in display.run("xdotool", "search", "--onlyvisible", "--name", "^Form1$").split():
        info = display.run("xwininfo", "-id", window)
        if f"Width: {WIDTH}" in info and f"Height: {HEIGHT}" in info:
            return window
    return None


def require(path, what):
    """A package named but missing fails the test: it was to be built."""
    if not Path(path).is_file():
        raise AssertionError(f"{path} is missing: the Windows build did not make the {what}")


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

    def run_and_choose(self, program):
        """Starts the program, waits for its window and makes a choice that it stores."""
        process = self.prefix.start(program)
        self.addCleanup(terminate, process)
        window = wait_for(lambda: mapped_window(self.display), 120, interval=0.5,
                          what="the installed program's window")
        info = self.display.run("xwininfo", "-id", window)
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))

        def click(element):
            x, y = centre(element)
            self.display.move_pointer(left + x, top + y)
            self.display.xdotool("click", "1")

        # "Color" opens the panel; a back-colour swatch is a choice that is saved at once. Both
        # again while the store stays empty: a window just mapped may not take clicks yet, and
        # once the panel is open it covers "Color", so a second click there does nothing.
        def choose():
            click("Label6")
            click("Label22")
            return self.prefix.reg_query(SETTINGS_KEY)

        wait_for(choose, 60, interval=1, what="the choice in " + SETTINGS_KEY)
        click("Label16")  # the panel's X
        click("Label5")  # the widget's X
        self.assertEqual(process.wait(60), 0)
        self.prefix.settle()

    def check_all_gone(self, install_dir):
        self.assertFalse(install_dir.exists(), sorted(map(str, install_dir.rglob("*"))))
        self.assertEqual(self.prefix.files_named(), [])
        self.assertEqual(self.prefix.registry_mentions(), [])
        self.assertIsNone(self.prefix.reg_query("HKCU\\" + UNINSTALL_KEY))
        self.assertIsNone(self.prefix.reg_query("HKLM\\" + UNINSTALL_KEY))
        self.assertTrue(self.prefix.reg_query(SETTINGS_KEY),
                        "the user's own choices must stay for a later install")

    def test_install_run_uninstall(self):
        user = self.prefix.user_folder()
        menu = Path("Microsoft/Windows/Start Menu/Programs")
        # (command line, root key, folder, start menu, start-at-login shortcut expected)
        cases = [
            (["/S"], "HKCU", user / "AppData/Local/Programs/Halvora", user / "AppData/Roaming",
             False),
            (["/S", "/StartAtLogin"], "HKCU", user / "AppData/Local/Programs/Halvora",
             user / "AppData/Roaming", True),
            (["/S", "/AllUsers"], "HKLM", self.prefix.drive / "Program Files/Halvora",
             self.prefix.drive / "ProgramData", False),
        ]
        for args, root, install_dir, menu_root, at_login in cases:
            with self.subTest(args=args):
                self.prefix.run(INSTALLER, *args, timeout=300)
                self.prefix.settle()
                program = install_dir / "halvora.exe"
                for name in ("halvora.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
                             "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll",
                             "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll",
                             "Uninstall.exe"):
                    self.assertTrue((install_dir / name).is_file(), name)
                self.assertIsNotNone(existing(menu_root, menu / "Halvora.lnk"))
                self.assertEqual(existing(menu_root, menu / "Startup/Halvora.lnk") is not None,
                                 at_login)

                entry = self.prefix.reg_query(f"{root}\\{UNINSTALL_KEY}")
                self.assertIsNotNone(entry, f"no uninstall entry under {root}")
                windows_dir = "C:\\" + str(install_dir.relative_to(self.prefix.drive)).replace(
                    "/", "\\")
                self.assertEqual(entry.get("DisplayName"), "Halvora")
                self.assertEqual(entry.get("Publisher"), "Halvora")
                self.assertRegex(entry.get("DisplayVersion", ""), r"^\d+\.\d+\.\d+$")
                self.assertEqual(entry.get("DisplayIcon", "").lower(),
                                 f"{windows_dir}\\halvora.exe,0".lower())
                self.assertEqual(entry.get("UninstallString", "").lower().split('"')[1],
                                 f"{windows_dir}\\Uninstall.exe".lower())

                self.run_and_choose(program)

                self.prefix.run(str(install_dir / "Uninstall.exe"), "/S", timeout=300)
                # the uninstaller runs on from a copy of itself in the temporary folder
                self.prefix.settle()
                self.check_all_gone(install_dir)
                self.assertIsNone(existing(menu_root, menu / "Halvora.lnk"))
                self.assertIsNone(existing(menu_root, menu / "Startup/Halvora.lnk"))


@unittest.skipUnless(PORTABLE_ZIP, "HALVORA_WINDOWS_ZIP names no portable zip to test")
class PortableZipTest(unittest.TestCase):

    def test_unpacked_folder_runs(self):
        require(PORTABLE_ZIP, "portable zip")
        display = Display()
        self.addCleanup(display.stop)
        prefix = WinePrefix(display)
        self.addCleanup(prefix.stop)
        target = prefix.drive / "portable"
        with zipfile.ZipFile(PORTABLE_ZIP) as archive:
            archive.extractall(target)
        programs = list(target.glob("*/halvora.exe"))
        self.assertEqual(len(programs), 1, "the zip holds one folder with halvora.exe in it")
        process = prefix.start(programs[0])
        self.addCleanup(terminate, process)
        wait_for(lambda: mapped_window(display), 120, interval=0.5,
                 what="the unpacked program's window")
        self.assertIsNone(process.poll())


if __name__ == "__main__":
    unittest.main()
