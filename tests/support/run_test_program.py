"""Runs one GoogleTest or Qt Test program for CTest and passes it only when it ran to its end.

    run_test_program.py [WRAPPER...] -- PROGRAM [ARG...]

A test program that ends with status 0 before its last case (an exit() in the code under test,
a notice that ends the process, Wine ending a process it has given up on) would otherwise pass
unseen. Its run counts only when the program says it ran every case:

- GoogleTest: the closing "N tests from M test suites ran." names as many as the opening
  "Running N tests"; with gtest_discover_tests that is one case a run.
- Qt Test: every "Start testing of" has its "Totals:" line and every test function the program
  lists (-functions) has a result.

WRAPPER is what runs the program (tests/wine/prefix run ... for a Windows build; nothing on
Linux). The program's own status is passed on whenever it is not 0. A program run only to list
its cases (gtest_discover_tests, -functions) is run as it is. A Linux program gets a fresh, empty
HOME of its own (no ~/.config, nothing made yet), the home of a new account: the test programs
must make a scratch user of any home, and this way every run shows that they do.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

PR_SET_PDEATHSIG = 1
LISTING = {"--gtest_list_tests", "-functions", "-datatags", "-help", "--help"}
GTEST_START = re.compile(r"^\[==========\] Running (\d+) tests? from", re.M)
GTEST_END = re.compile(r"^\[==========\] (\d+) tests? from \d+ test suites? ran\.", re.M)
QTEST_START = re.compile(r"^\*{9} Start testing of (\w+) \*{9}", re.M)
QTEST_TOTALS = re.compile(r"^Totals: \d+ passed, \d+ failed, \d+ skipped", re.M)
QTEST_RESULT = re.compile(r"^(?:PASS|FAIL!|SKIP|XFAIL|XPASS|BPASS|BFAIL|BXPASS|BXFAIL) *: "
                          r"(\w+)::(\w+)\(", re.M)


def say(text):
    sys.stdout.write(f"run_test_program: {text}\n")
    sys.stdout.flush()


def end_with_this_process():
    """In the child: ended by the kernel should this runner end first (CTest's time limit ends
    the runner), so that no test program is left running on its own."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run(command, env):
    """Runs the command with its output passed on as it comes; returns (status, output)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                               preexec_fn=end_with_this_process)
    chunks = []
    for chunk in iter(lambda: process.stdout.read1(65536), b""):
        sys.stdout.buffer.write(chunk)
        sys.stdout.buffer.flush()
        chunks.append(chunk)
    status = process.wait()
    return status, b"".join(chunks).decode("utf-8", "replace").replace("\r\n", "\n")


def gtest_gap(output):
    """What is missing from a GoogleTest program's output, or None."""
    started = [int(n) for n in GTEST_START.findall(output)]
    ended = [int(n) for n in GTEST_END.findall(output)]
    if not started:
        return "no \"Running N tests\" line"
    if not ended:
        return "no closing \"N tests ... ran.\" line: it ended before its last case"
    if ended != started or started == [0]:
        return f"it was to run {started} cases and ran {ended}"
    return None


def qtest_functions(wrapper, program, env):
    """The test functions the Qt Test program lists, by name."""
    listing = subprocess.run(wrapper + [program, "-functions"], env=env, capture_output=True,
                             check=False)
    if listing.returncode != 0:
        return None
    return re.findall(r"^(\w+)\(\)", listing.stdout.decode("utf-8", "replace"), re.M)


def qtest_gap(output, functions):
    """What is missing from a Qt Test program's output, or None."""
    classes = QTEST_START.findall(output)
    if len(QTEST_TOTALS.findall(output)) < len(classes):
        return "no \"Totals:\" line: it ended before its last case"
    if functions is None:
        return "it could not list its test functions (-functions)"
    ran = {function for _, function in QTEST_RESULT.findall(output)}
    missing = [name for name in functions if name not in ran]
    if missing:
        return "these test functions have no result: " + ", ".join(missing)
    return None


def main(argv):
    if "--" not in argv:
        sys.exit("usage: run_test_program.py [WRAPPER...] -- PROGRAM [ARG...]")
    split = argv.index("--")
    wrapper, program, args = argv[:split], argv[split + 1], argv[split + 2:]
    if LISTING & set(args):
        os.execvp((wrapper + [program])[0], wrapper + [program] + args)

    env = dict(os.environ)
    home = None
    if not wrapper:
        home = tempfile.mkdtemp(prefix="halvora-home.")
        env["HOME"] = home
    try:
        status, output = run(wrapper + [program] + args, env)
        if status != 0:
            if status < 0:
                say(f"{program} was ended by signal {-status}")
                return 128 - status
            return status
        if QTEST_START.search(output):
            gap = qtest_gap(output, qtest_functions(wrapper, program, env))
        elif GTEST_START.search(output) or "--gtest_filter" in " ".join(args):
            gap = gtest_gap(output)
        else:
            gap = "no GoogleTest or Qt Test output at all"
    finally:
        if home:
            shutil.rmtree(home, ignore_errors=True)
    if gap:
        say(f"{os.path.basename(program)} ended with status 0 but does not count as passed: {gap}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
