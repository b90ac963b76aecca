#!/usr/bin/python3
"""A page of the shell's own content scheme in window main: it renders, and as a top-level page
it has ShellBridge with its calls granted, while the same page inside a frame has not.

The content pages are the built-in web client, so the test cannot put a reporting script into
them. It reads the page's text instead, as a user would copy it: the client's start page prints
a status line under the product name, the web text inside a frame and the desktop text with the
shell's version (a granted bridge call) at top level.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, procs, session  # noqa: E402

CONTENT_START = "korvel://localhost/"
FULL_WINDOW_FRAME = f"""
<style>html, body {{ margin: 0; height: 100%; overflow: hidden; }}
iframe {{ border: 0; width: 100%; height: 100%; display: block; }}</style>
<iframe id="content" src="{CONTENT_START}"></iframe>"""
WEB_STATUS = "网页版"
# Reads the clipboard of the display named by DISPLAY; run apart, on the test's display.
CLIPBOARD_READER = """
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
Gtk.init()
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")
"""


class ContentPageTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def run_on_display(self, argv):
        return subprocess.run(argv, env={**os.environ, **self.desktop.env}, capture_output=True,
                              text=True, check=True, timeout=20).stdout

    def page_text(self, window):
        """The text of the document in the middle of the window (the frame's, when framed), as
        select-all and copy give it."""
        g = self.x.geometry(window)
        # No --sync: from the second reading on the pointer is already there, and xdotool would
        # wait for a motion that never comes.
        self.run_on_display(["xdotool", "mousemove", str(g.x + g.width // 2),
                             str(g.y + g.height - 20), "click", "1"])
        self.run_on_display(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"])
        return self.run_on_display([sys.executable, "-c", CLIPBOARD_READER])

    def wait_text(self, window, wanted, what):
        return procs.wait_until(lambda: (t := self.page_text(window)) and wanted in t and t,
                                120, what, interval=0.5)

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

        framed = self.wait_text(window, WEB_STATUS, "the framed page's web status line")
        self.assertIn(session.TITLE, framed, "the page shows the product name")
        self.assertNotIn("桌面客户端", framed, "a framed content page has no bridge")

        self.server.route("/go", https_server.Response(status=200, content_type="text/plain"))
        desktop_status = f"桌面客户端 {session.VERSION}"
        top_level = self.wait_text(window, desktop_status,
                                   "the top-level page's status line with the shell's version")
        self.assertNotIn(WEB_STATUS, top_level)
        self.assertTrue(client.running())


if __name__ == "__main__":
    session.main()
