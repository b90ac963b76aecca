#!/usr/bin/python3
"""Many launches at once while no instance runs: one wins, every other hands over and ends."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402

LAUNCHES = 50


class LaunchStormTest(session.DesktopTestCase):
    def test_fifty_launches_leave_one_instance_and_one_window(self):
        self.server.page("/", pages.reporting_page("portal"), host=session.PORTAL_HOST)
        clients = [self.launch() for _ in range(LAUNCHES)]

        procs.wait_until(lambda: sum(c.running() for c in clients) <= 1, 180,
                         "all but one launch ending")
        running = [c for c in clients if c.running()]
        self.assertEqual(len(running), 1, "exactly one instance stays")
        statuses = sorted(c.process.returncode for c in clients if not c.running())
        self.assertEqual(statuses, [0] * (LAUNCHES - 1))

        window = self.wait_window(running[0], timeout=120)
        self.server.wait_report("portal", timeout=60)
        self.assertEqual(self.shown_windows(), [window], "one window on the screen")
        self.assertEqual(len(self.desktop.tray_item() and self.desktop.watcher.items()), 1,
                         "one tray icon")


if __name__ == "__main__":
    session.main()
