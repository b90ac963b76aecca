#!/usr/bin/python3
"""One running instance per user: later launches hand over to it and end."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402


class SingleInstanceTest(session.DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.server.page("/", pages.reporting_page("portal"), host=session.PORTAL_HOST)

    def assert_shown(self, window):
        self.wait_state(window, viewable=True)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.x.net_wm_state(window))
        procs.wait_until(lambda: self.x.active_window() == window, 10, "the window taking focus")

    def test_second_launch_brings_the_window_back(self):
        first = self.launch()
        window = self.wait_window(first)
        self.desktop.tray_item()
        other_folder = os.path.join(self.desktop.folder, "elsewhere")
        os.makedirs(other_folder)
        to_hidden = (lambda: self.x.request_close(window), "unmapped")
        to_minimised = (lambda: self.x.request_minimise(window), "iconic")
        cases = [
            ("while shown", None, ()),
            ("after a close request", to_hidden, ()),
            ("while minimised", to_minimised, ()),
            ("after a close request, with a file argument", to_hidden,
             (os.path.join(other_folder, "some file.txt"),)),
            ("while minimised, with options", to_minimised, ("--new-window", "-x", "")),
        ]
        for name, change, args in cases:
            with self.subTest(name):
                if change:
                    change[0]()
                    self.wait_state(window, viewable=False)
                second = self.launch(*args, cwd=other_folder)
                self.assertEqual(second.wait(30), 0, second.stderr())
                self.assert_shown(window)
                self.assertEqual(self.client_windows(second), [], "the second launch shows nothing")
                self.assertEqual(self.shown_windows(), [window])
                self.assertEqual(len(self.desktop.watcher.items()), 1, "one tray icon only")
        self.assertTrue(first.running())
        self.assertEqual(len(self.server.requests("/", host=session.PORTAL_HOST)), 1,
                         "the page is never reloaded")

    def test_killed_instance_does_not_block_the_next_launch(self):
        crashed = self.launch()
        self.wait_window(crashed)
        crashed.kill(9)
        self.assertEqual(crashed.wait(10), -9)

        next_one = self.launch()
        window = self.wait_window(next_one)
        self.assertTrue(next_one.running(), "the next launch becomes the running instance")
        self.assertEqual(self.x.title(window), session.TITLE)
        # ... and it is the instance that later launches hand over to.
        self.x.request_close(window)
        self.wait_state(window, viewable=False)
        self.assertEqual(self.launch().wait(30), 0)
        self.assert_shown(window)


if __name__ == "__main__":
    session.main()
