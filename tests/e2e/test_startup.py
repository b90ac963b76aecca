#!/usr/bin/python3
"""Fatal start-up errors: no window, no tray icon, exit status 101 and a diagnostic."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import session  # noqa: E402


class StartupTest(session.DesktopTestCase):
    def test_portal_url_that_is_not_a_url_stops_start_up(self):
        bad_client = session.options().bad_portal_client
        if not bad_client:
            raise unittest.SkipTest("no build with a bad portal URL (--bad-portal-client)")
        client = self.desktop.runner(bad_client).launch()
        self.assertEqual(client.wait(60), 101)
        self.assertIn("Failed to setup app:", client.stderr())
        self.assertEqual(self.x.managed_windows(), [], "no window may appear")
        self.assertEqual(self.desktop.watcher.items(), [], "no tray icon may appear")
        self.assertEqual(self.server.requests(), [], "nothing is loaded")


if __name__ == "__main__":
    session.main()
