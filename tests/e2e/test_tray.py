#!/usr/bin/python3
"""The tray icon's menu: show brings window main back, quit ends the process."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402

SHOW, QUIT = "打开岱霖数字云", "退出"


class TrayTest(session.DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.server.page("/", pages.reporting_page("portal"), host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)
        self.tray = self.desktop.tray_item()

    def test_menu_has_show_then_quit(self):
        self.tray.about_to_show()
        entries = [e for e in self.tray.menu() if e["visible"]]
        self.assertEqual([(e["label"], e["enabled"], e["type"]) for e in entries],
                         [(SHOW, True, "standard"), (QUIT, True, "standard")])
        self.assertEqual([e["shortcut"] for e in entries], [None, None], "no keyboard shortcuts")

    def test_item_advertises_no_title_and_no_tooltip(self):
        props = self.tray.properties()
        self.assertEqual(props.get("Title", ""), "", "a title a host would show")
        tooltip = props.get("ToolTip")
        self.assertTrue(tooltip is None or not (tooltip[2] or tooltip[3]),
                        f"a tooltip a host would show: {tooltip!r}")

    def test_icon_is_an_image_a_host_can_show(self):
        pixmaps = self.tray.properties().get("IconPixmap") or []
        if pixmaps:
            width, height, argb = pixmaps[0]
            self.assertEqual(len(argb), width * height * 4)
            return
        icon = self.tray.icon_file()
        self.assertIsNotNone(icon, f"no icon file for {self.tray.properties()}")
        with open(icon, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", "the icon is a PNG image")
        width, height = struct.unpack(">II", head[16:24])
        self.assertGreater(width * height, 0)

    def test_show_brings_the_window_back(self):
        self.server.wait_report("portal", timeout=60)
        for name, change in (("hidden", self.x.request_close),
                             ("minimised", self.x.request_minimise)):
            with self.subTest(name):
                change(self.window)
                self.wait_state(self.window, viewable=False)
                self.tray.click_label(SHOW)
                self.wait_state(self.window, viewable=True)
                self.assertNotIn("_NET_WM_STATE_HIDDEN", self.x.net_wm_state(self.window))
                procs.wait_until(lambda: self.x.active_window() == self.window, 10,
                                 "the window taking focus")
        self.assertEqual(len(self.server.requests("/", host=session.PORTAL_HOST)), 1,
                         "the same page, not reloaded")

    def test_quit_ends_with_0(self):
        self.tray.click_label(QUIT)
        self.assertEqual(self.client.wait(30), 0)

    def test_quit_ends_with_0_while_hidden(self):
        self.x.request_close(self.window)
        self.wait_state(self.window, viewable=False)
        self.tray.click_label(QUIT)
        self.assertEqual(self.client.wait(30), 0)


if __name__ == "__main__":
    session.main()
