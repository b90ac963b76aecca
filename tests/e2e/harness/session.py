"""What one end-to-end test sets up: the private network (once per test process) and, per test,
a desktop (display + window manager, session bus with a tray watcher and a notification server,
a fresh user environment) with a runner for the client.

Typical use, in a test file run by ctest:

    from harness import pages, session

    class WindowTest(session.DesktopTestCase):
        def test_x(self):
            self.server.page("/", pages.reporting_page("portal"), host=session.PORTAL_HOST)
            client = self.launch()
            window = self.wait_window(client)

    if __name__ == "__main__":
        session.main()                 # re-runs the file in its own namespaces, then unittest
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

from . import identity, netns, procs, tls
from .bus import FixtureLoop, NotificationServer, PrivateBus, StatusNotifierWatcher, TrayItem
from .client import ClientRunner, user_environment
from .display import PrivateDisplay
from .https_server import TestServer

PORTAL_HOST = "portal.korvel.example"
PORTAL_URL = f"https://{PORTAL_HOST}/"
# The build's identity (see identity.py), read by main() before any test runs.
TITLE = None
VERSION = None
APP_ID = None

_network = None  # (work folder, TestServer), set up once per test process
_options = None


def server():
    return _network[1]


def options():
    return _options


def _parse_arguments():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--client", default=os.environ.get("KORVEL_DESKTOP"))
    parser.add_argument("--bad-portal-client", default=os.environ.get("KORVEL_DESKTOP_BAD_PORTAL"))
    parser.add_argument("--identity", default=os.environ.get("KORVEL_IDENTITY"),
                        help="the build's identity.json (default: the one beside --client)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder for debugging")
    known, rest = parser.parse_known_args()
    return known, [sys.argv[0], *rest]


def main(needs_client=True):
    """Entry of a test file: enters the private network, sets it up, runs the unittest cases."""
    global _options
    netns.reexec_inside()
    _options, argv = _parse_arguments()
    if needs_client and not (_options.client and os.access(_options.client, os.X_OK)):
        print("no client executable (--client or KORVEL_DESKTOP); skipped", file=sys.stderr)
        sys.exit(77)
    _read_identity()
    folder = tempfile.mkdtemp(prefix="korvel-e2e-")
    try:
        _set_up_network(folder)
        result = unittest.main(module="__main__", argv=argv, exit=False, verbosity=2).result
    finally:
        procs.end_all()
        if _network:
            _network[1].stop()
        if _options.keep or os.environ.get("KORVEL_E2E_KEEP"):
            print(f"work folder kept: {folder}", file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


def _read_identity():
    global TITLE, VERSION, APP_ID
    path = _options.identity
    if not path and _options.client:
        path = identity.path_beside(_options.client)
    if not path:
        return
    facts = identity.load(path)
    TITLE, VERSION, APP_ID = facts["product_name"], facts["version"], facts["app_id"]


def _set_up_network(folder):
    global _network
    netns.bring_up_loopback()
    pki = tls.make_server_pki(os.path.join(folder, "pki"), [*netns.TEST_HOSTS, "127.0.0.1"])
    netns.install_hosts(folder)
    netns.install_trust(pki.ca_cert)
    server = TestServer(pki, tls_ports=(443, 8443), plain_ports=(80,)).start()
    _network = (folder, server)


class Desktop:
    """One user's desktop session on a private display and bus."""

    def __init__(self, folder, with_tray_host=True, with_notifications=True):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.display = PrivateDisplay(folder).start()
        self.bus = PrivateBus(folder).start()
        self.watcher = StatusNotifierWatcher() if with_tray_host else None
        self.notifications = NotificationServer() if with_notifications else None
        fixtures = [f for f in (self.watcher, self.notifications) if f]
        self.fixtures = FixtureLoop(self.bus.address).start(*fixtures)
        self.env = user_environment(folder, self.display.name, self.bus.address)

    @property
    def x(self):
        return self.display.x

    def runner(self, executable):
        return ClientRunner(executable, self.env, self.folder)

    def tray_item(self, timeout=30.0):
        name, path = self.watcher.wait_item(timeout)
        return TrayItem(self.fixtures.connection, name, path)

    def stop(self):
        self.fixtures.stop()
        self.bus.stop()
        self.display.stop()


class DesktopTestCase(unittest.TestCase):
    """A fresh desktop and client runner per test; the test server is shared by the file's tests
    (its routes are cleared between tests)."""

    with_tray_host = True
    with_notifications = True

    def setUp(self):
        folder, self.server = _network
        self.server.reset()
        # Short folder names: the bus socket lives inside, and a socket path has 108 bytes.
        name = self.id().rsplit(".", 1)[-1]
        self.desktop = Desktop(tempfile.mkdtemp(prefix=name[:24] + "-", dir=folder),
                               self.with_tray_host, self.with_notifications)
        self.runner = self.desktop.runner(_options.client)
        self.x = self.desktop.x
        self.addCleanup(self._tear_down)

    def _tear_down(self):
        self.runner.end_all()
        if not self._outcome.success:  # the test failed: show what the client said
            self._dump_logs()
        self.desktop.stop()

    def _dump_logs(self):
        for client in self.runner.launched:
            err = client.stderr().strip()
            if err:
                print(f"--- stderr of client {client.pid} ---\n{err[-4000:]}", file=sys.stderr)

    def launch(self, *args, **kwargs):
        return self.runner.launch(*args, **kwargs)

    # --- windows ------------------------------------------------------------------------------

    def client_windows(self, client):
        """Top-level windows of the client: those with a window type or managed by the window
        manager (the toolkit's hidden client-leader window has neither)."""
        return [w for w in self.x.all_windows()
                if self.x.pid(w) == client.pid and
                (self.x.cardinals(w, "_NET_WM_WINDOW_TYPE") or self.x.wm_state(w) is not None)]

    def shown_windows(self):
        """Every window that is on the screen now, of any client."""
        return [w for w in self.x.managed_windows() if self.x.is_viewable(w)]

    def wait_window(self, client, timeout=60.0, viewable=True):
        """The client's titled window, once it is mapped (or just exists, viewable=False)."""
        def probe():
            if not client.running():
                raise AssertionError(f"client ended with {client.process.returncode} before its "
                                     f"window appeared; stderr:\n{client.stderr()[-3000:]}")
            for window in self.client_windows(client):
                if not viewable or self.x.is_viewable(window):
                    return window
            return None
        return procs.wait_until(probe, timeout, "the client's window to show")

    def wait_state(self, window, viewable, timeout=20.0):
        procs.wait_until(lambda: self.x.is_viewable(window) == viewable, timeout,
                         f"window {window:#x} becoming {'viewable' if viewable else 'unmapped'}")
