"""The Windows build is the same bytes for the same sources: packaging/windows/build run again,
in a folder of its own, gives the very deploy/, installer and zip that the build under test
holds (each strip writes a PE time stamp, and the installer and the zip keep file times).

Reads HALVORA_WINDOWS_BUILD_DIR (a finished packaging/windows/build of these sources) and
HALVORA_SOURCE_DIR."""

import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILT = Path(os.environ.get("HALVORA_WINDOWS_BUILD_DIR", ""))
SOURCE = Path(os.environ.get("HALVORA_SOURCE_DIR", ""))
# A build with the Windows Qt already made takes well under a minute; a loaded machine is slower.
BUILD_LIMIT_S = 800


def shipped(build):
    """What a Windows build ships, by path relative to the build: deploy/ and the two packages."""
    files = {p.relative_to(build).as_posix(): p for p in (build / "deploy").rglob("*") if p.is_file()}
    for package in build.glob("Halvora-*-win64.*"):
        files[package.name] = package
    return files


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def pe_time_stamp(path):
    """The COFF header's time stamp of a PE file, or None for any other file."""
    data = path.read_bytes()[:4096]
    if data[:2] != b"MZ" or len(data) < 64:
        return None
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<I", data, header + 8)[0]


class WindowsBuildTest(unittest.TestCase):
    def test_a_second_build_is_the_same_bytes(self):
        first = shipped(BUILT)
        self.assertIn("deploy/halvora.exe", first, f"{BUILT} holds no finished Windows build")
        self.assertTrue(any(name.endswith(".zip") for name in first), "no zip was built")
        self.assertTrue(any(name.endswith(".exe") and "/" not in name for name in first),
                        "no installer was built")
        again = Path(tempfile.mkdtemp(prefix="halvora-win-again."))
        try:
            # The build under test took its time from the commit it was made at; with that
            # time, a commit since that changed no file changes no byte.
            epoch = pe_time_stamp(first["deploy/halvora.exe"])
            result = subprocess.run([SOURCE / "packaging/windows/build", again],
                                    # two compilers at a time: the other tests run beside it
                                    env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch),
                                             CMAKE_BUILD_PARALLEL_LEVEL="2"),
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    timeout=BUILD_LIMIT_S, check=False)
            self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace")[-4000:])
            second = shipped(again)
            self.assertEqual(sorted(first), sorted(second), "the two builds ship other files")
            differing = []
            for name in sorted(first):
                if digest(first[name]) != digest(second[name]):
                    stamps = (pe_time_stamp(first[name]), pe_time_stamp(second[name]))
                    note = f" (PE time stamps {stamps[0]} and {stamps[1]})" if stamps[0] else ""
                    differing.append(name + note)
            self.assertEqual(differing, [], "these differ between two builds of the same sources")
            # Every PE file carries the one time stamp, not the time it was stripped.
            stamps = {name: pe_time_stamp(path) for name, path in second.items()
                      if name.startswith("deploy/")}
            self.assertEqual(len({s for s in stamps.values() if s is not None}), 1, stamps)
        finally:
            shutil.rmtree(again, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
