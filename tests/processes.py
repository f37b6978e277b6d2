"""Ending what a test or a benchmark started: the harness and bench/ share it."""

import subprocess


def terminate(process, grace=5):
    """Ends a process we started, by its own handle and never by name: politely first, then
    for good."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
