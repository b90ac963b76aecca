#!/usr/bin/python3
"""Window main as the user first sees it, and what closing it does."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, session, xwin  # noqa: E402
from harness.display import SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: E402

WIDTH, HEIGHT = 1280, 800
MIN_WIDTH, MIN_HEIGHT = 960, 600
BAND = 5  # the resize band along each edge of the frameless window
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
# Reports every press the page receives, where it was.
CLICK_REPORTER = """
  document.addEventListener('mousedown', (e) => {
    korvelReport('press', {x: e.clientX, y: e.clientY});
  });
  window.addEventListener('resize', () => korvelReport('width', innerWidth));
  korvelReport('listening', true);
"""


class MainWindowTest(session.DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.server.page("/", pages.reporting_page("portal"), host=session.PORTAL_HOST)

    def test_first_window_is_frameless_centred_on_the_portal(self):
        client = self.launch()
        window = self.wait_window(client)
        loaded = self.server.wait_report("portal", timeout=60)

        self.assertEqual(self.x.title(window), session.TITLE)
        geometry = self.x.geometry(window)
        self.assertEqual((geometry.width, geometry.height), (WIDTH, HEIGHT))
        self.assertEqual((geometry.x, geometry.y),
                         ((SCREEN_WIDTH - WIDTH) // 2, (SCREEN_HEIGHT - HEIGHT) // 2))
        self.assertEqual(self.x.motif_decorations(window), 0, "the window must ask for no frame")
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", self.x.net_wm_state(window))
        self.assertEqual(loaded["href"], session.PORTAL_URL)
        self.assertFalse(loaded["framed"])
        self.assertEqual(len(self.server.requests("/", host=session.PORTAL_HOST)), 1)
        self.assertEqual(self.client_windows(client), [window], "one window only")

    def test_window_manager_gets_the_icon_at_sizes_a_dock_uses(self):
        window = self.wait_window(self.launch())
        session.procs.wait_until(lambda: self.x.cardinals(window, "_NET_WM_ICON"), 10,
                                 "the window's icon")
        # _NET_WM_ICON (freedesktop window-manager hints): width, height, then that many ARGB
        # pixels, for each size in turn.
        values, icons = self.x.cardinals(window, "_NET_WM_ICON"), []
        while len(values) >= 2:
            width, height = values[0], values[1]
            icons.append((width, height, values[2:2 + width * height]))
            values = values[2 + width * height:]
        self.assertEqual([(w, h) for w, h, _ in icons],
                         [(s, s) for s in (256, 128, 64, 48, 32, 24, 16)],
                         "no size above 256 pixels: the toolkit keeps a copy of each")
        for side, _, pixels in icons:
            with self.subTest(side=side):
                self.assertEqual(len(pixels), side * side)
                alpha = lambda x, y: (pixels[y * side + x] >> 24) & 0xFF
                self.assertEqual(alpha(0, 0), 0, "a rounded corner is transparent")
                self.assertEqual(alpha(side // 2, side // 2), 255, "the tile is opaque")

    def size(self, window):
        geometry = self.x.geometry(window)
        return geometry.width, geometry.height

    def test_cannot_shrink_below_minimum(self):
        window = self.wait_window(self.launch())
        hints = self.x.normal_hints(window)
        self.assertEqual((hints.get("min_width"), hints.get("min_height")),
                         (MIN_WIDTH, MIN_HEIGHT))
        # What a drag on the window's edge asks for; the size the window gets is the answer.
        for asked, expected in (((400, 300), (MIN_WIDTH, MIN_HEIGHT)),
                                ((MIN_WIDTH - 1, MIN_HEIGHT + 100), (MIN_WIDTH, MIN_HEIGHT + 100)),
                                ((MIN_WIDTH + 40, MIN_HEIGHT - 1), (MIN_WIDTH + 40, MIN_HEIGHT))):
            with self.subTest(asked=asked):
                self.x.request_resize(window, *asked)
                try:
                    session.procs.wait_until(lambda: self.size(window) == expected, 10,
                                             f"size {expected}")
                except TimeoutError:
                    self.fail(f"asked for {asked}: got {self.size(window)}, expected {expected}")

    def test_edges_and_corners_resize_under_the_pointer(self):
        window = self.wait_window(self.launch())
        # (where in the window the press is, the move, what the move does to x, y, w, h)
        cases = (
            ("right edge", lambda w, h: (w - 2, h // 2), (100, 40), (0, 0, 100, 0)),
            ("bottom edge, outermost pixel", lambda w, h: (w // 2, h - 1), (30, 60), (0, 0, 0, 60)),
            ("bottom-right corner", lambda w, h: (w - 2, h - 2), (80, 50), (0, 0, 80, 50)),
            ("left edge", lambda w, h: (1, h // 2), (-60, 30), (-60, 0, 60, 0)),
            ("top-left corner, along the top edge", lambda w, h: (10, 1), (-40, -30),
             (-40, -30, 40, 30)),
            ("below the minimum, from the top edge", lambda w, h: (w // 2, 2), (0, 400),
             None),
        )
        for name, where, (dx, dy), change in cases:
            with self.subTest(name):
                before = self.x.geometry(window)
                x, y = where(before.width, before.height)
                xwin.press_drag(self.desktop.env, before.x + x, before.y + y, dx, dy)
                if change is None:
                    expected = (before.x, before.y + before.height - MIN_HEIGHT,
                                before.width, MIN_HEIGHT)
                else:
                    expected = (before.x + change[0], before.y + change[1],
                                before.width + change[2], before.height + change[3])
                try:
                    session.procs.wait_until(lambda: self.placement(window) == expected, 10,
                                             f"placement {expected}")
                except TimeoutError:
                    self.fail(f"{before} after a drag by {(dx, dy)}: got "
                              f"{self.placement(window)}, expected {expected}")

    def placement(self, window):
        g = self.x.geometry(window)
        return g.x, g.y, g.width, g.height

    def test_the_page_gets_the_press_just_inside_the_band_and_at_the_edge_when_maximised(self):
        self.server.page("/", pages.page(CLICK_REPORTER), host=session.PORTAL_HOST)
        client = self.launch()
        window = self.wait_window(client)
        self.server.wait_report("listening", timeout=60)
        g = self.x.geometry(window)
        xwin.pointer(self.desktop.env, "mousemove", "--sync", str(g.x + BAND), str(g.y + 300),
                     "click", "1")
        press = self.server.wait_report("press", timeout=20)
        self.assertEqual((press["x"], press["y"]), (0, 300 - BAND))
        self.assertEqual(self.placement(window), (g.x, g.y, g.width, g.height))

        self.x.request_maximise(window)
        session.procs.wait_until(lambda: MAXIMISED <= self.x.net_wm_state(window), 10,
                                 "the window being maximised")
        g = self.x.geometry(window)
        session.procs.wait_until(
            lambda: any(r.value == g.width for r in self.server.reports("width")), 10,
            "the page filling the maximised window")
        xwin.pointer(self.desktop.env, "mousemove", "--sync", str(g.x), str(g.y + 300),
                     "click", "1")
        press = self.server.wait_report("press", timeout=20, count=2)
        self.assertEqual((press["x"], press["y"]), (0, 300), "no band while maximised")
        self.assertTrue(MAXIMISED <= self.x.net_wm_state(window))

    def test_close_request_hides_and_keeps_the_page(self):
        client = self.launch()
        window = self.wait_window(client)
        self.server.wait_report("portal", timeout=60)

        self.x.request_close(window)
        self.wait_state(window, viewable=False)
        self.assertTrue(client.running(), "closing the window must not end the process")
        self.assertIn(window, self.x.all_windows(), "the window is hidden, not destroyed")

        second = self.launch()
        self.assertEqual(second.wait(30), 0)
        self.wait_state(window, viewable=True)
        self.assertEqual(len(self.server.requests("/", host=session.PORTAL_HOST)), 1,
                         "shown again with the same page, not reloaded")


if __name__ == "__main__":
    session.main()
