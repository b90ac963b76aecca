#!/usr/bin/python3
"""The program unpacked from the package starts, and its window's class is the one that the
desktop entry's StartupWMClass names, so docks group the window with its launcher.

Runs on a private X display and session bus, as a fresh user, inside a network namespace of its
own so that the portal it opens cannot be reached. Needs root for the namespace (exit 77
otherwise).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

import package_layout
from package_layout import read_desktop_entry, scratch_folder
from test_deb import the_package

WINDOW_WAIT_SECONDS = 120
SKIPPED = 77


class PrivateDisplay:
    """An Xvfb server on a display number that it picks itself (no race with other tests)."""

    def __init__(self):
        # The number is chosen here rather than with -displayfd: concurrent servers asking for
        # "the next free number" have been seen to share one. This one derives from our process
        # id (a range the end-to-end harness does not use); a taken number is skipped.
        first = 30000 + os.getpid() % 20000
        for number in range(first, first + 50):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.process = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.name = f":{number}"
            if self.answers() and self.owns(number):
                return
            self.stop()
        raise RuntimeError("Xvfb did not start")

    def answers(self):
        # Wait until a client coming through another network namespace can connect.
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and self.process.poll() is None:
            if subprocess.run(["unshare", "--net", "--", "xwininfo", "-root"],
                              env=dict(os.environ, DISPLAY=self.name),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return True
            time.sleep(0.1)
        return False

    def owns(self, number):
        try:
            with open(f"/tmp/.X{number}-lock", encoding="ascii") as lock:
                return int(lock.read().strip()) == self.process.pid
        except (OSError, ValueError):
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait(30)

    def x(self, *command):
        env = dict(os.environ, DISPLAY=self.name, LANG="C.UTF-8")
        result = subprocess.run(command, capture_output=True, text=True, env=env)
        return result.stdout if result.returncode == 0 else ""

    def top_level_windows(self):
        tree = self.x("xwininfo", "-root", "-children")
        return re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.MULTILINE)

    def is_viewable(self, window):
        return "Map State: IsViewable" in self.x("xwininfo", "-id", window)

    def title(self, window):
        found = re.search(r'= "(.*)"$', self.x("xprop", "-id", window, "_NET_WM_NAME"))
        return found.group(1) if found else None

    def wm_class(self, window):
        """(res_name, res_class), or None when the window has no WM_CLASS."""
        found = re.search(r'= "(.*)", "(.*)"$', self.x("xprop", "-id", window, "WM_CLASS"))
        return found.groups() if found else None


def fresh_user_environment(folder, display):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "DISPLAY": display,
           "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory"}
    for name, sub in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        env[name] = os.path.join(folder, sub)
        os.makedirs(env[name], mode=0o700)
    return env


def end_process_group(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class InstalledStartTest(unittest.TestCase):
    def test_window_class_matches_the_desktop_entry(self):
        folder = scratch_folder(self, "start")
        root = os.path.join(folder, "root")
        subprocess.run(["dpkg-deb", "-x", the_package(), root], check=True)
        entry = read_desktop_entry(
            os.path.join(root, f"usr/share/applications/{package_layout.OPTIONS.app_id}.desktop"))

        display = PrivateDisplay()
        self.addCleanup(display.stop)
        client = self.start_client(folder, root, entry["Exec"].split(" ")[0], display.name)

        window = self.wait_for_main_window(display, client)
        self.assertIsNone(client.poll(), "the client keeps running once its window is up")
        wm_class = display.wm_class(window)
        self.assertIsNotNone(wm_class, "the main window has a WM_CLASS")
        self.assertIn(entry["StartupWMClass"], wm_class,
                      f"WM_CLASS {wm_class} must name StartupWMClass")

    def start_client(self, folder, root, program, display):
        env = fresh_user_environment(folder, display)
        bus_config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session-bus.conf")
        command = ["unshare", "--net", "--", "env", "-i",
                   *(f"{key}={value}" for key, value in env.items()),
                   "dbus-run-session", f"--config-file={bus_config}", "--",
                   os.path.join(root, "usr/bin", program)]
        self.client_log = os.path.join(folder, "client.log")
        with open(self.client_log, "wb") as log:
            client = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        self.addCleanup(end_process_group, client)
        return client

    def wait_for_main_window(self, display, client):
        deadline = time.monotonic() + WINDOW_WAIT_SECONDS
        while time.monotonic() < deadline and client.poll() is None:
            for window in display.top_level_windows():
                title = display.title(window)
                if title == package_layout.PRODUCT_NAME and display.is_viewable(window):
                    return window
            time.sleep(0.25)
        with open(self.client_log, encoding="utf-8", errors="replace") as log:
            self.fail(f"no window titled {package_layout.PRODUCT_NAME} appeared (exit status "
                      f"{client.poll()}); the client wrote:\n{log.read()}")


def can_run():
    return os.geteuid() == 0 and all(shutil.which(tool) for tool in
                                     ("unshare", "Xvfb", "xprop", "xwininfo", "dbus-run-session"))


if __name__ == "__main__":
    if not can_run():
        print("needs root (network namespace), Xvfb, x11-utils and dbus", file=sys.stderr)
        sys.exit(SKIPPED)
    package_layout.main()
