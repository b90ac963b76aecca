"""Starts the client under test with a private user environment and watches what it does."""

import os
import subprocess

from . import procs


class ClientProcess:
    def __init__(self, process, log_prefix):
        self.process = process
        self.pid = process.pid
        self._log_prefix = log_prefix

    def wait(self, timeout=30.0):
        """The exit status (negative for a signal); raises TimeoutError while it still runs."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"client {self.pid} still runs after {timeout} s") from None

    def running(self):
        return self.process.poll() is None

    def stdout(self):
        return self._read(".out")

    def stderr(self):
        return self._read(".err")

    def _read(self, suffix):
        with open(self._log_prefix + suffix, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self, sig=9):
        """Sends `sig` to the client process alone (not its helpers), as a crash would end it."""
        if self.running():
            os.kill(self.pid, sig)

    def end(self):
        procs.end(self.process)


class ClientRunner:
    """Launches `executable` in the given user environment; every launch is logged apart."""

    def __init__(self, executable, env, folder):
        self.executable = executable
        self.env = env
        self._folder = folder
        self._count = 0
        self.launched = []

    def launch(self, *args, cwd=None):
        self._count += 1
        prefix = os.path.join(self._folder, f"client-{self._count}")
        with open(prefix + ".out", "wb") as out, open(prefix + ".err", "wb") as err:
            process = procs.spawn([self.executable, *args], env=self.env,
                                  cwd=cwd or self.env["HOME"], stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err)
        client = ClientProcess(process, prefix)
        self.launched.append(client)
        return client

    def end_all(self):
        for client in self.launched:
            client.end()


def user_environment(folder, display, bus_address):
    """A fresh user: own HOME, XDG folders, runtime folder and TMPDIR, on the test's display and
    bus; nothing of the calling environment leaks in except PATH and the locale."""
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "runtime")
    tmp = os.path.join(folder, "tmp")
    for path in (home, runtime, tmp):
        os.makedirs(path, mode=0o700, exist_ok=True)
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "TMPDIR": tmp,
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus_address,
        # No accessibility bus and no settings daemon exist on the test bus; without these the
        # toolkit only waits for them and warns.
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
    }
