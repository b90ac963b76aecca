"""A private X display (Xvfb) with a window manager (openbox) for one test.

A display of its own per test keeps parallel tests apart: one window manager per screen, and
"exactly one window is shown" can be counted on the whole screen.
"""

import os
import time

from . import procs
from .xwin import XDisplay

SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <!-- Top-left placement: a window that asks for no position ends up in the corner, so a
       centred window is the client's doing, not the window manager's. -->
  <placement><policy>Smart</policy><center>no</center></placement>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
"""


class PrivateDisplay:
    def __init__(self, folder):
        self._folder = folder
        self.name = None
        self.x = None
        self._server = None
        self._wm = None

    def start(self):
        # Display numbers are chosen here, not with -displayfd: several servers asking for "the
        # next free number" at the same moment have been seen to end up on one number (or fail).
        # A number derived from this process's id differs between concurrent tests; a taken one
        # makes the server exit, and the next is tried.
        first = 1000 + os.getpid() % 20000
        for number in range(first, first + 50):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self._server = procs.spawn(
                ["Xvfb", f":{number}", "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
                 "-nolisten", "tcp", "-noreset"],
                log=os.path.join(self._folder, "xvfb.log"))
            if self._answers(f":{number}") and self._owns(number):
                self.name = f":{number}"
                break
            procs.end(self._server, grace=1.0)
            self._server = None
        if not self.name:
            raise RuntimeError("Xvfb did not start; see xvfb.log")
        self.x = XDisplay(self.name)
        self._start_wm()
        return self

    def _owns(self, number):
        """Whether the server that answered is ours (the lock names its process)."""
        try:
            with open(f"/tmp/.X{number}-lock", encoding="ascii") as lock:
                return int(lock.read().strip()) == self._server.pid
        except (OSError, ValueError):
            return False

    def _answers(self, name):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self._server.poll() is None:
            try:
                XDisplay(name).close()
                return True
            except RuntimeError:
                time.sleep(0.05)
        return False

    def _start_wm(self):
        rc = os.path.join(self._folder, "openbox-rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(_OPENBOX_RC)
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self._wm = procs.spawn(["openbox", "--config-file", rc, "--sm-disable"], env=env,
                               log=os.path.join(self._folder, "openbox.log"))
        procs.wait_until(lambda: self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK"), 20,
                         "openbox managing the display")

    def stop(self):
        if self.x:
            self.x.close()
            self.x = None
        for process in (self._wm, self._server):
            if process:
                procs.end(process, grace=1.0)
