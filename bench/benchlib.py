"""What bench/run, bench/soak and bench/fuzz share: the build, a private X server, a scratch
user and the readings of /proc."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from processes import terminate  # noqa: E402,F401 (the scripts take it from here)

ROOT = Path(__file__).resolve().parent.parent
BENCH_TREE = ROOT / "build-bench"
FUZZ_TREE = ROOT / "build-fuzz"
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024

RUN_PACKAGES = ["xvfb", "xdotool", "x11-utils", "imagemagick"]


def stop_cleanly_on_sigterm():
    """SIGTERM unwinds like Ctrl-C, so the X servers and scratch folders a script started are
    stopped and removed on its way out instead of being left behind."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))


def say(*parts):
    print(*parts, flush=True)


def die(message):
    print(f"bench: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


def shown(path):
    """A path as printed: relative to the repository, so logs never carry this machine's."""
    try:
        return str(Path(path).resolve().relative_to(ROOT))
    except ValueError:
        return str(path)


def ensure_packages(*extra):
    """Installs whatever is missing through the project's own helper (apt-get, as root or sudo)."""
    script = 'source "$1/scripts/common.sh"; shift; ensure_packages "${BUILD_PACKAGES[@]}" "$@"'
    result = subprocess.run(["bash", "-c", script, "bench", str(ROOT), *extra])
    if result.returncode != 0:
        die("the packages the benchmark needs could not be installed")


def export_commit(revision, folder):
    """A clean copy of a commit's files, so that edits in progress in the working tree are not
    measured with it."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    archive = subprocess.run(["git", "-C", str(ROOT), "archive", "--format=tar", revision],
                             capture_output=True)
    if archive.returncode != 0:
        die(f"git archive {revision} failed: {archive.stderr.decode(errors='replace').strip()}")
    subprocess.run(["tar", "-x", "-C", str(folder)], input=archive.stdout, check=True)


def build(tree, options, targets=(), source=ROOT):
    """Configures (once) and builds a tree of its own; the compiler's messages go to a log in it."""
    tree.mkdir(parents=True, exist_ok=True)
    log = tree / "bench-build.log"
    with open(log, "w") as out:
        configure = ["cmake", "-S", str(source), "-B", str(tree), "-G", "Ninja", *options]
        if subprocess.run(configure, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
            show_tail(log)
            die(f"cmake could not configure {shown(tree)} (log: {shown(log)})")
        command = ["cmake", "--build", str(tree)]
        for target in targets:
            command += ["--target", target]
        if subprocess.run(command, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
            show_tail(log)
            die(f"the build of {shown(tree)} failed (log: {shown(log)})")


def show_tail(log, lines=30):
    text = Path(log).read_text(errors="replace").splitlines()
    print("\n".join(text[-lines:]), file=sys.stderr)


class Xvfb:
    """A virtual X server on a display number it picks itself (-displayfd)."""

    def __init__(self, size="1280x800x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.stop()
            die("Xvfb did not start")
        self.display = f":{number}"
        self.pid = self.process.pid

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def run(self, *command, check=False, timeout=20):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def stop(self):
        terminate(self.process)


class ScratchUser:
    """A home, settings, cache, runtime and temporary folder of its own, so no run sees
    another's or the user's: the one-copy lock is kept per home, and copies run side by side."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="halvora-bench-"))
        self.config = self.root / "config"
        self.runtime = self.root / "runtime"
        self.home = self.root / "home"
        self.cache = self.root / "cache"
        self.temp = self.root / "tmp"
        for folder in (self.config, self.home, self.cache, self.temp):
            folder.mkdir()
        self.runtime.mkdir(mode=0o700)

    def env(self):
        return {"XDG_CONFIG_HOME": str(self.config), "XDG_RUNTIME_DIR": str(self.runtime),
                "HOME": str(self.home), "XDG_CACHE_HOME": str(self.cache),
                "TMPDIR": str(self.temp)}

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def cpu_seconds(pid):
    """The time every thread of the process has spent running, in seconds, those that have
    ended included. The threads alive are read from the scheduler's own count in nanoseconds
    (/proc/PID/task/*/schedstat), where utime and stime only count whole 10 ms ticks, too
    coarse for a program that runs for a tenth of a millisecond at a time. What ended threads
    ran is kept only in the process's utime and stime: the ticks there beyond those of the
    threads alive, less the tick each thread alive may have lost to rounding (so that a
    process none of whose threads ended reads exactly its threads' time)."""
    clock_ticks = os.sysconf("SC_CLK_TCK")
    precise, ticks_alive, alive = 0, 0, 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            precise += int((task / "schedstat").read_text().split()[0])
            ticks_alive += _ticks(task / "stat")
            alive += 1
        except (OSError, IndexError, ValueError):
            pass  # a thread that ended while we read
    try:
        ended = max(0, _ticks(Path(f"/proc/{pid}/stat")) - ticks_alive - alive)
    except (OSError, IndexError, ValueError):
        ended = 0
    return precise / 1e9 + ended / clock_ticks


def _ticks(stat):
    """utime + stime of a /proc stat file, in clock ticks."""
    fields = stat.read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def context_switches(pid):
    """Voluntary and involuntary context switches summed over the process's threads."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended while we read
    return total


def thread_switches(pid):
    """Voluntary and involuntary context switches of each thread, summed by thread name."""
    totals = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            count = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    count += int(line.split()[1])
        except OSError:
            continue  # a thread that ended while we read
        totals[name] = totals.get(name, 0) + count
    return totals


def memory_kib(pid):
    """(VmHWM, VmRSS) in KiB."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0])
    return values["VmHWM"], values["VmRSS"]


def median(values):
    return statistics.median(values) if values else float("nan")


def wait_for(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None
