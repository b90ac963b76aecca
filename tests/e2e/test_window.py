#!/usr/bin/python3
"""Window main as the user first sees it, and what closing it does."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, session  # noqa: E402
from harness.display import SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: E402

WIDTH, HEIGHT = 1280, 800
MIN_WIDTH, MIN_HEIGHT = 960, 600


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
