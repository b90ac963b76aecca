"""Child processes in process groups of their own, all ended when the test ends."""

import os
import signal
import subprocess
import threading
import time

_lock = threading.Lock()
_groups = []


def spawn(argv, log=None, **kwargs):
    """Popen in a new session, so a kill of its group also ends what it started; `log` names a
    file for its standard error (and output, unless given)."""
    if log is None:
        process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    else:
        with open(log, "wb") as sink:
            kwargs.setdefault("stdout", sink)
            process = subprocess.Popen(argv, start_new_session=True, stderr=sink, **kwargs)
    with _lock:
        _groups.append(process)
    return process


def end(process, grace=3.0):
    """SIGTERM, then SIGKILL after `grace` seconds, to the whole group; reaps the leader."""
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(wait)
        except subprocess.TimeoutExpired:
            continue
        # The leader is gone; others of its group may still linger, so end them at once.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        break
    for pipe in (process.stdin, process.stdout, process.stderr):
        if pipe:
            pipe.close()
    with _lock:
        if process in _groups:
            _groups.remove(process)


def end_all():
    with _lock:
        pending = list(reversed(_groups))
    for process in pending:
        end(process, grace=1.0)


def wait_until(probe, timeout, what, interval=0.05):
    """Polls `probe` until it returns something true; returns that, or raises TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() >= deadline:
            raise TimeoutError(f"{what} did not happen within {timeout} s")
        time.sleep(interval)
