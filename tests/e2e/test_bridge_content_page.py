#!/usr/bin/python3
"""A page of the shell's own content scheme in window main: it renders, and as a top-level page
it has ShellBridge with its calls granted, while the same page inside a frame has not.

The content pages are the built-in web client, so the test cannot put a reporting script into
them; it reads the screen instead. The client's start page prints its status line under the
product name: the short web text in a frame, and the desktop text with the shell's version at
top level, so the status line's ink is much wider at top level.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, procs, session  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

CONTENT_START = "korvel://localhost/"
FULL_WINDOW_FRAME = f"""
<style>html, body {{ margin: 0; height: 100%; overflow: hidden; }}
iframe {{ border: 0; width: 100%; height: 100%; display: block; }}</style>
<iframe id="content" src="{CONTENT_START}"></iframe>"""


def text_rows(pixbuf):
    """Runs of rows (top, bottom) that hold dark ink in the middle third of the picture, with
    the horizontal extent (left, right) of the ink in each run."""
    width, height = pixbuf.get_width(), pixbuf.get_height()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    left_edge, right_edge = width // 3, 2 * width // 3
    runs, current = [], None
    for y in range(height):
        row = data[y * stride:(y * stride) + width * channels]
        ink = [x for x in range(left_edge, right_edge)
               if min(row[x * channels:x * channels + 3]) < 170]
        if ink:
            if current is None:
                current = [y, y, ink[0], ink[-1]]
            else:
                current[1], current[2], current[3] = y, min(current[2], ink[0]), max(current[3], ink[-1])
        elif current is not None:
            runs.append(tuple(current))
            current = None
    return runs


class ContentPageTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def screenshot(self, window):
        display = Gdk.Display.open(self.desktop.display.name)
        root = display.get_default_screen().get_root_window()
        g = self.x.geometry(window)
        return Gdk.pixbuf_get_from_window(root, g.x, g.y, g.width, g.height)

    def status_width(self, window):
        """The ink width of the last text line (the status line), or 0 before it shows."""
        runs = text_rows(self.screenshot(window))
        if len(runs) < 2:
            return 0
        top, bottom, left, right = runs[-1]
        return right - left + 1

    def settled_status_width(self, window, readings=4):
        """The status line's width once the same value was read several times in a row: the
        page shows a loading text first."""
        seen = []

        def probe():
            seen.append(self.status_width(window))
            recent = seen[-readings:]
            if len(recent) == readings and recent[0] and len(set(recent)) == 1:
                return recent[0]
            return None
        return procs.wait_until(probe, 30, "the framed content page's status line", interval=0.3)

    def test_content_page_renders_and_has_the_bridge_at_top_level_only(self):
        self.server.route("/go", https_server.Response(status=404, content_type="text/plain"))
        self.server.page("/", pages.page(f"""
  korvelReport('framed', true);
  for (;;) {{
    const r = await fetch('/go', {{cache: 'no-store'}});
    if (r.status === 200) break;
    await new Promise((done) => setTimeout(done, 100));
  }}
  location.href = '{CONTENT_START}';
""", body=FULL_WINDOW_FRAME), host=session.PORTAL_HOST)
        client = self.launch()
        window = self.wait_window(client)
        self.server.wait_report("framed", timeout=60)

        framed = self.settled_status_width(window)
        print(f"framed status line: {framed} px", file=sys.stderr)

        self.server.route("/go", https_server.Response(status=200, content_type="text/plain"))
        top_level = procs.wait_until(
            lambda: (w := self.status_width(window)) > 2 * framed and w or None, 30,
            "the top-level content page to show the desktop status line")
        print(f"top-level status line: {top_level} px", file=sys.stderr)
        self.assertGreater(top_level, 2 * framed)
        self.assertTrue(client.running())


if __name__ == "__main__":
    session.main()
