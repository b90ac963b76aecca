#!/usr/bin/python3
"""A stand-in for the client, used to prove the harness itself: one instance per user bus, a
frameless centred window on the portal page that hides on close, and a two-entry tray menu."""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
gi.require_version("AyatanaAppIndicator3", "0.1")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import AyatanaAppIndicator3, Gdk, GdkPixbuf, Gio, GLib, Gtk, WebKit2  # noqa: E402

PORTAL = os.environ.get("KORVEL_STANDIN_PORTAL", "https://portal.korvel.example/")


class StandIn(Gtk.Application):
    def __init__(self):
        super().__init__(application_id="com.korvel.desktop",
                         flags=Gio.ApplicationFlags.HANDLES_COMMAND_LINE)
        self.window = None
        self.tray = None

    def do_command_line(self, command_line):
        if self.window is None:
            if "://" not in PORTAL:
                print("Failed to setup app: relative URL without a base", file=sys.stderr)
                sys.exit(101)
            self._set_up()
        else:
            self.window.present()
        return 0

    def _set_up(self):
        self.hold()
        window = Gtk.ApplicationWindow(application=self, title="岱霖数字云")
        window.set_decorated(False)
        window.set_default_size(1280, 800)
        geometry = Gdk.Geometry()
        geometry.min_width, geometry.min_height = 960, 600
        window.set_geometry_hints(None, geometry, Gdk.WindowHints.MIN_SIZE)
        window.set_position(Gtk.WindowPosition.CENTER)
        view = WebKit2.WebView()
        view.load_uri(PORTAL)
        window.add(view)
        window.connect("delete-event", lambda w, e: w.hide() or True)
        window.show_all()
        self.window = window
        menu = Gtk.Menu()
        for label, action in (("打开岱霖数字云", lambda *_: window.present()),
                              ("退出", lambda *_: self.quit())):
            item = Gtk.MenuItem(label=label)
            item.connect("activate", action)
            item.show()
            menu.append(item)
        GLib.set_application_name("")  # the client's item advertises no title either
        self.tray = AyatanaAppIndicator3.Indicator.new(
            "korvel-standin", "", AyatanaAppIndicator3.IndicatorCategory.APPLICATION_STATUS)
        self.tray.set_status(AyatanaAppIndicator3.IndicatorStatus.ACTIVE)
        self.tray.set_menu(menu)
        icons = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/tmp"), "korvel-standin")
        os.makedirs(icons, exist_ok=True)
        image = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, 64, 64)
        image.fill(0x2060C0FF)
        image.savev(os.path.join(icons, "korvel-standin-icon.png"), "png", [], [])
        self.tray.set_icon_theme_path(icons)
        self.tray.set_icon_full("korvel-standin-icon", "KORVEL")


if __name__ == "__main__":
    sys.exit(StandIn().run(sys.argv))
