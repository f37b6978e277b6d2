"""The program as installed: what `cmake --install` puts where, whether the desktop entry and the
AppStream metadata pass their validators and fit the program, and what the Debian package holds
and needs.

Reads HALVORA_BUILD_DIR (the configured, built tree) and HALVORA_SOURCE_DIR, and optionally
HALVORA_CMAKE and HALVORA_CPACK (the cmake and cpack of that build)."""

import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from harness import terminate, wait_for
from pathlib import Path

BUILD = Path(os.environ.get("HALVORA_BUILD_DIR", ""))
SOURCE = Path(os.environ.get("HALVORA_SOURCE_DIR", ""))
CMAKE = os.environ.get("HALVORA_CMAKE", "cmake")
CPACK = os.environ.get("HALVORA_CPACK", "cpack")

ICON_SIZES = (16, 32, 48, 64, 128, 256)
# Every image the Windows icon holds: (size, bits per pixel).
ICO_IMAGES = [(size, depth) for size in (48, 32, 16) for depth in (4, 8, 32)]


def app_id():
    """The reverse-DNS name, read off the one metainfo file in data/."""
    found = sorted((SOURCE / "data").glob("*.metainfo.xml"))
    if len(found) != 1:
        raise AssertionError(f"expected one metainfo file in data/, found {found}")
    return found[0].name[: -len(".metainfo.xml")]


def expected_files(app):
    """Every file an install holds, relative to its prefix."""
    files = {
        "bin/halvora",
        f"share/applications/{app}.desktop",
        f"share/metainfo/{app}.metainfo.xml",
        "share/icons/hicolor/scalable/apps/halvora.svg",
        "share/man/man1/halvora.1.gz",
        "share/doc/halvora/examples/halvora-autostart.desktop",
        "share/doc/halvora/copyright",
        "share/doc/halvora/changelog.Debian.gz",
    }
    files.update(f"share/icons/hicolor/{s}x{s}/apps/halvora.png" for s in ICON_SIZES)
    # what the program loads where a Wayland compositor is met, in a build that has Wayland
    if (BUILD / "halvora-wayland.so").exists():
        files.add("lib/halvora/halvora-wayland.so")
    return files


def png_size(path):
    data = Path(path).read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", data[16:24])


def ico_images(path):
    """(width, bits per pixel) of each image in a .ico, from its directory and image headers."""
    data = Path(path).read_bytes()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1):
        raise AssertionError(f"{path} is not an icon file")
    images = []
    for index in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        image = data[offset:offset + length]
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            depth = {6: 32, 2: 24}.get(image[25], 0)
        else:  # a BITMAPINFOHEADER; its bit count is the truth, the directory's may be 0
            depth = struct.unpack_from("<H", image, 14)[0]
        images.append((width or 256, depth))
    return images


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **options)


def require(tool, package):
    if not shutil.which(tool):
        raise AssertionError(f"{tool} is missing: apt-get install {package}")


class Xvfb:
    """A virtual X server on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.stop()
            raise AssertionError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()


class Installed(unittest.TestCase):
    """One `cmake --install` into a folder of its own, looked at from every side."""

    @classmethod
    def setUpClass(cls):
        if not (BUILD / "CMakeCache.txt").is_file() or not (SOURCE / "data").is_dir():
            raise AssertionError("set HALVORA_BUILD_DIR to a built tree and HALVORA_SOURCE_DIR "
                                 "to the sources")
        cls.app = app_id()
        cls.scratch = Path(tempfile.mkdtemp(prefix="halvora-install-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.prefix = cls.scratch / "prefix"
        result = run(CMAKE, "--install", str(BUILD), "--prefix", str(cls.prefix))
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")

    def installed(self):
        return {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if not p.is_dir()}

    def test_every_file_and_nothing_more(self):
        self.assertEqual(self.installed(), expected_files(self.app))
        self.assertTrue(os.access(self.prefix / "bin/halvora", os.X_OK))

    def test_uninstall_removes_the_files_and_the_folders_the_install_made(self):
        prefix = self.scratch / "uninstall" / "prefix"
        # a folder that was there before, with something of another program's in it
        (prefix / "share/applications").mkdir(parents=True)
        (prefix / "share/applications/other.desktop").write_text("[Desktop Entry]\n")
        result = run(CMAKE, "--install", str(BUILD), "--prefix", str(prefix))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue((prefix / "share/doc/halvora/examples").is_dir())
        result = run(str(SOURCE / "packaging/uninstall"), str(BUILD))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        left = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*"))
        self.assertEqual(left, ["share", "share/applications", "share/applications/other.desktop"])

    def test_the_installed_program_loads_its_wayland_module_from_the_install(self):
        module = self.prefix / "lib/halvora/halvora-wayland.so"
        if not module.exists():
            self.skipTest("built without Wayland")
        require("weston", "weston")
        runtime = self.scratch / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), HOME=str(runtime),
                   XDG_CONFIG_HOME=str(runtime / "config"), XDG_CACHE_HOME=str(runtime / "cache"),
                   WAYLAND_DISPLAY="halvora-install", QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=halvora-install",
             "--width=800", "--height=400"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        widget = None
        try:
            wait_for(lambda: (runtime / "halvora-install").exists(), timeout=30,
                     what="weston's socket")
            widget = subprocess.Popen([str(self.prefix / "bin/halvora")], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: str(module) in Path(f"/proc/{widget.pid}/maps").read_text(),
                     timeout=30, what="the installed module in the installed program")
        finally:
            terminate(widget)
            terminate(weston)

    def test_copyright_file_states_the_licence_of_the_sources(self):
        copyright = (self.prefix / "share/doc/halvora/copyright").read_text(encoding="utf-8")
        self.assertRegex(copyright, r"^Format: https://www\.debian\.org/doc/packaging-manuals/"
                                    r"copyright-format/1\.0/\n")
        self.assertRegex(copyright, r"(?m)^Files: \*\nCopyright: .*Halvora developers\n"
                                    r"License: Expat$")
        # the licence's text, as the LICENSE file gives it, below its copyright line
        stated = copyright.split("\nLicense: Expat\n", 2)[-1]
        stated = "\n".join("" if line == " ." else line[1:] for line in stated.splitlines())
        licence = (SOURCE / "LICENSE").read_text(encoding="utf-8").split("\n\n", 2)[-1]
        self.assertEqual(stated.strip(), licence.strip())

    def test_each_icon_is_the_size_its_folder_says(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.prefix / f"share/icons/hicolor/{size}x{size}/apps/halvora.png"
                self.assertEqual(png_size(path), (size, size))
        svg = ElementTree.parse(self.prefix / "share/icons/hicolor/scalable/apps/halvora.svg")
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_desktop_entries_pass_the_validator(self):
        require("desktop-file-validate", "desktop-file-utils")
        for path in (self.prefix / f"share/applications/{self.app}.desktop",
                     self.prefix / "share/doc/halvora/examples/halvora-autostart.desktop"):
            with self.subTest(path=path.name):
                result = run("desktop-file-validate", str(path))
                # it exits with 0 on hints too, so any output at all counts
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_desktop_entry_starts_the_installed_program_with_its_icon(self):
        entry = desktop_entry(self.prefix / f"share/applications/{self.app}.desktop")
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"], "halvora")
        self.assertEqual(entry["Icon"], "halvora")
        self.assertEqual(entry["Terminal"], "false")
        self.assertTrue({"Office", "Finance"} <= set(entry["Categories"].split(";")))
        autostart = desktop_entry(
            self.prefix / "share/doc/halvora/examples/halvora-autostart.desktop")
        for key in ("Icon", "StartupWMClass"):
            self.assertEqual(autostart[key], entry[key], key)
        # the same program, which at login leaves the keyboard where it is
        self.assertEqual(autostart["Exec"], entry["Exec"] + " --background")

    def test_metainfo_passes_the_validator_with_its_desktop_entry_beside_it(self):
        require("appstreamcli", "appstream")
        # validate-tree also looks for the launchable's desktop entry in the same tree
        for command in (["validate", "--no-net",
                         str(self.prefix / f"share/metainfo/{self.app}.metainfo.xml")],
                        ["validate-tree", "--no-net", str(self.prefix)]):
            with self.subTest(command=command[0]):
                result = run("appstreamcli", *command)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotRegex(result.stdout, r"(?m)^\s*[EW]:")

    def test_metainfo_names_the_desktop_entry_and_the_program(self):
        root = ElementTree.parse(self.prefix / f"share/metainfo/{self.app}.metainfo.xml").getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), self.app)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"), f"{self.app}.desktop")
        self.assertEqual(root.findtext("provides/binary"), "halvora")
        self.assertEqual(root.findtext("icon[@type='stock']"), "halvora")

    def test_window_class_is_the_one_the_desktop_entry_expects(self):
        for tool in ("Xvfb", "xdotool", "xprop"):
            require(tool, "xvfb xdotool x11-utils")
        entry = desktop_entry(self.prefix / f"share/applications/{self.app}.desktop")
        home = Path(tempfile.mkdtemp(prefix="home-", dir=self.scratch))
        (home / "config").mkdir()
        (home / "runtime").mkdir(mode=0o700)
        server = Xvfb()
        self.addCleanup(server.stop)
        env = dict(os.environ, DISPLAY=server.display, XDG_CONFIG_HOME=str(home / "config"),
                   XDG_RUNTIME_DIR=str(home / "runtime"), QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        program = subprocess.Popen([str(self.prefix / "bin/halvora")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, program)

        def window_class():
            found = run("xdotool", "search", "--all", "--pid", str(program.pid), "--class",
                        ".", env=env).stdout.split()
            for window in found:
                match = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"',
                                  run("xprop", "-id", window, "WM_CLASS", env=env).stdout)
                if match:
                    return match.groups()
            return None

        deadline = time.monotonic() + 20
        classes = window_class()
        while classes is None and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
            classes = window_class()
        self.assertIsNotNone(classes, "the installed program showed no window")
        self.assertEqual(classes[1], entry["StartupWMClass"])

    @staticmethod
    def end(program):
        terminate(program)


def elf_files(folder):
    """Every ELF file under the folder, CMake's own probes left out."""
    for path in sorted(Path(folder).rglob("*")):
        if path.is_file() and not path.is_symlink() and "CMakeFiles" not in path.parts:
            with path.open("rb") as file:
                if file.read(4) == b"\x7fELF":
                    yield path


def search_paths(path):
    """The RPATH and RUNPATH entries of an ELF file, each list as readelf shows it."""
    dynamic = run("readelf", "-d", str(path)).stdout
    return [entries.split(":") for entries in
            re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]", dynamic)]


def unsafe_search_paths(folder):
    """{file: entries} of the files under the folder whose search paths name an empty or relative
    folder, which the loader takes from the current folder."""
    found = {}
    for path in elf_files(folder):
        for entries in search_paths(path):
            bad = [e for e in entries if not (e.startswith("/") or e.startswith("$ORIGIN"))]
            if bad:
                found[str(path.relative_to(folder))] = entries
    return found


class SearchPaths(unittest.TestCase):
    """A library is looked for only in absolute folders or beside the file that needs it: an
    empty or relative entry is the current folder, where whoever starts the program from a
    folder of downloads would have a stray library loaded and run."""

    @classmethod
    def setUpClass(cls):
        require("readelf", "binutils")
        if not (BUILD / "CMakeCache.txt").is_file():
            raise AssertionError("set HALVORA_BUILD_DIR to a built tree")

    def test_no_built_file_searches_the_current_folder(self):
        self.assertTrue(any(elf_files(BUILD)), "no built program found")
        self.assertEqual(unsafe_search_paths(BUILD), {})

    def test_no_installed_file_searches_the_current_folder(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = run(CMAKE, "--install", str(BUILD), "--prefix", scratch)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(unsafe_search_paths(scratch), {})

    def test_the_built_module_loads_no_library_from_the_current_folder(self):
        module = (BUILD / "halvora-wayland.so").resolve()
        if not module.exists():
            self.skipTest("built without Wayland")
        # a copy of each library the module needs, planted in the folder it is loaded from
        with tempfile.TemporaryDirectory() as planted:
            needed = re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", str(module)).stdout, re.M)
            self.assertTrue(needed, "ldd found nothing the module needs")
            for name, real in needed:
                shutil.copy(real, Path(planted) / name)
            loader = ("import ctypes, sys\n"
                      f"ctypes.CDLL({str(module)!r})\n"
                      "sys.stdout.write(open('/proc/self/maps').read())\n")
            result = run(sys.executable, "-c", loader, cwd=planted)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(str(module), result.stdout)
            stray = sorted({line.split()[-1] for line in result.stdout.splitlines()
                            if line.split()[-1].startswith(planted)})
            self.assertEqual(stray, [], "loaded from the current folder")


class SourceIcons(unittest.TestCase):
    """The committed outputs of data/make-icons."""

    def test_windows_icon_holds_nine_images(self):
        self.assertEqual(ico_images(SOURCE / "data/windows/halvora.ico"), ICO_IMAGES)

    def test_windows_resources_use_that_icon(self):
        script = (SOURCE / "data/windows/halvora.rc").read_text(encoding="utf-8")
        self.assertRegex(script, r'(?m)^1 ICON "halvora\.ico"$')


@unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
                     "needs dpkg-deb and dpkg-shlibdeps (dpkg-dev)")
class DebianPackage(unittest.TestCase):
    """`cpack -G DEB` of the build, made in a folder of its own."""

    @classmethod
    def setUpClass(cls):
        cls.app = app_id()
        cls.scratch = Path(tempfile.mkdtemp(prefix="halvora-deb-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        result = run(CPACK, "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B",
                     str(cls.scratch), cwd=cls.scratch)
        packages = sorted(cls.scratch.glob("halvora_*.deb"))
        if result.returncode != 0 or len(packages) != 1:
            raise AssertionError(f"cpack made {packages}:\n{result.stdout}{result.stderr}")
        cls.package = packages[0]

    def field(self, name):
        result = run("dpkg-deb", "--field", str(self.package), name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_holds_what_an_install_to_usr_holds(self):
        listing = run("dpkg-deb", "--contents", str(self.package)).stdout
        files = {line.split()[-1][len("./usr/"):] for line in listing.splitlines()
                 if not line.startswith("d")}
        self.assertEqual(files, expected_files(self.app))
        self.assertRegex(listing, r"(?m)^-rwxr-xr-x root/root .* \./usr/bin/halvora$")

    def test_needs_qt_and_its_platform_plugins(self):
        depends = {re.sub(r"\s*\(.*\)", "", entry).strip()
                   for entry in self.field("Depends").split(",")}
        self.assertTrue({"libqt6core6", "libqt6gui6", "libqt6widgets6", "libc6",
                         "qt6-qpa-plugins"} <= depends, depends)

    def test_says_who_and_what_it_is(self):
        self.assertEqual(self.field("Package"), "halvora")
        cache = (BUILD / "CMakeCache.txt").read_text(encoding="utf-8")
        version = re.search(r"(?m)^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache).group(1)
        self.assertEqual(self.field("Version"), f"{version}-1")
        self.assertEqual(self.field("Section"), "misc")
        self.assertEqual(self.field("Priority"), "optional")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        summary, *rest = self.field("Description").splitlines()
        self.assertTrue(summary and rest, "a summary line and a longer description")
        self.assertEqual(self.package.name,
                         f"halvora_{version}-1_{self.field('Architecture')}.deb")


class DebianPackageChecked(unittest.TestCase):
    """The package as packaging/make-deb builds it, read by lintian: no error."""

    def test_lintian_finds_no_error(self):
        require("lintian", "lintian")
        scratch = Path(tempfile.mkdtemp(prefix="halvora-make-deb-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        result = run(str(SOURCE / "packaging/make-deb"),
                     env=dict(os.environ, HALVORA_DEB_BUILD_DIR=str(scratch)))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        packages = sorted(scratch.glob("halvora_*.deb"))
        self.assertEqual(len(packages), 1, packages)
        result = run("lintian", "--tag-display-limit", "0", str(packages[0]))
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)


if __name__ == "__main__":
    unittest.main()
