#!/usr/bin/python3
"""Drag regions of the page-drawn title bar: pressing on one moves the frameless window with the
pointer, and a double click there maximises and restores it."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402

MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
TITLE_BAR = """
<div data-drag-region style="position: fixed; top: 0; left: 0; right: 0; height: 60px;
     background: #336"></div>
<div style="position: fixed; top: 80px; left: 0; right: 0; height: 60px; background: #633"></div>
"""


class DragRegionTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def setUp(self):
        super().setUp()
        self.server.page("/", pages.page("korvelReport('ready', true);", body=TITLE_BAR),
                         host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)
        self.server.wait_report("ready", timeout=60)

    def pointer(self, *commands):
        subprocess.run(["xdotool", *commands], env={**os.environ, **self.desktop.env},
                       check=True, timeout=20)

    def drag(self, x, y, dx, dy):
        g = self.x.geometry(self.window)
        self.pointer("mousemove", "--sync", str(g.x + x), str(g.y + y))
        self.pointer("mousedown", "1")
        # The move starts with the first motion, once the page's call arrives; from then on
        # the window follows the pointer.
        for step in range(1, 11):
            self.pointer("mousemove", str(g.x + x + dx * step // 10), str(g.y + y + dy * step // 10))
        self.pointer("mouseup", "1")

    def test_press_on_a_drag_region_moves_the_window(self):
        before = self.x.geometry(self.window)
        self.drag(300, 30, 150, 100)
        procs.wait_until(lambda: self.x.geometry(self.window).x != before.x, 10,
                         "the window to follow the pointer")
        after = self.x.geometry(self.window)
        # The window follows from where the pointer was when the move began, a step or two
        # after the press.
        self.assertTrue(75 <= after.x - before.x <= 150, (before, after))
        self.assertTrue(50 <= after.y - before.y <= 100, (before, after))

    def test_press_elsewhere_does_not_move_the_window(self):
        before = self.x.geometry(self.window)
        self.drag(300, 110, 150, 100)
        self.assertEqual(self.x.geometry(self.window), before)

    def double_click_title_bar(self, geometry):
        self.pointer("mousemove", "--sync", str(geometry.x + 300), str(geometry.y + 30))
        self.pointer("click", "--repeat", "2", "--delay", "80", "1")

    def wait_settled(self, maximised, size, what):
        """Waits until the window manager's state and the window's own geometry both show the
        change: the state is set before the window is moved and resized, and a click aimed from
        the old geometry would miss the title bar (or, at the same spot, be counted by the
        toolkit as the third and fourth click of the first double click)."""
        def settled():
            g = self.x.geometry(self.window)
            is_maximised = MAXIMISED <= self.x.net_wm_state(self.window)
            return g if is_maximised == maximised and size(g) else None
        return procs.wait_until(settled, 10, what)

    def test_double_click_on_a_drag_region_toggles_maximise(self):
        before = self.x.geometry(self.window)
        self.double_click_title_bar(before)
        maximised = self.wait_settled(
            True, lambda g: g.width > before.width and g.height > before.height,
            "the window being maximised")
        # The window has moved, so the second double click goes down far from the first one.
        self.assertNotEqual((maximised.x, maximised.y), (before.x, before.y))
        self.double_click_title_bar(maximised)
        self.wait_settled(False, lambda g: (g.width, g.height) == (before.width, before.height),
                          "the window being restored")

if __name__ == "__main__":
    session.main()
