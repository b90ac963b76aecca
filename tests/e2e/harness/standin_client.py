#!/usr/bin/python3
"""A stand-in for the client, used to prove the harness itself: one instance per user bus, a
frameless centred window on the portal page that hides on close and resizes at a band along its
edges, and a two-entry tray menu."""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
gi.require_version("AyatanaAppIndicator3", "0.1")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import AyatanaAppIndicator3, Gdk, GdkPixbuf, Gio, GLib, Gtk, WebKit2  # noqa: E402

PORTAL = os.environ.get("KORVEL_STANDIN_PORTAL", "https://portal.korvel.example/")
BAND, CORNER = 5, 16
FULL = Gdk.WindowState.MAXIMIZED | Gdk.WindowState.FULLSCREEN


def edge_at(width, height, x, y):
    """The window edge a press at (x, y) resizes, or None (eight directions, corners reach
    CORNER pixels along each edge)."""
    west, east, north, south = x < BAND, x >= width - BAND, y < BAND, y >= height - BAND
    if not (west or east or north or south):
        return None
    vertical = "NORTH" if y < CORNER else "SOUTH" if y >= height - CORNER else ""
    horizontal = "WEST" if x < CORNER else "EAST" if x >= width - CORNER else ""
    if (north or south) and horizontal:
        return getattr(Gdk.WindowEdge, ("NORTH" if north else "SOUTH") + "_" + horizontal)
    if (west or east) and vertical:
        return getattr(Gdk.WindowEdge, vertical + "_" + ("WEST" if west else "EAST"))
    return getattr(Gdk.WindowEdge, "NORTH" if north else "SOUTH" if south else
                   "WEST" if west else "EAST")


def add_resize_band(window):
    window.set_border_width(BAND)

    def press(widget, event):
        edge = edge_at(widget.get_allocated_width(), widget.get_allocated_height(),
                       event.x, event.y)
        if (event.window != widget.get_window() or event.button != 1 or edge is None or
                widget.get_window().get_state() & FULL):
            return False
        widget.begin_resize_drag(edge, event.button, int(event.x_root), int(event.y_root),
                                 event.time)
        return True

    def state(widget, event):
        widget.set_border_width(0 if event.new_window_state & FULL else BAND)

    window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    window.connect("button-press-event", press)
    window.connect("window-state-event", state)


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
        add_resize_band(window)
        view = WebKit2.WebView()
        view.load_uri(PORTAL)
        window.add(view)
        window.connect("delete-event", lambda w, e: w.hide() or True)
        window.set_icon_list([tile(side) for side in (256, 128, 64, 48, 32, 24, 16)])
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


def tile(side):
    """An opaque square with a transparent top-left corner, as the client's icon sizes are."""
    pixels = bytearray(b"\x20\x60\xc0\xff" * (side * side))
    pixels[3] = 0
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(pixels)), GdkPixbuf.Colorspace.RGB,
                                           True, 8, side, side, side * 4)


if __name__ == "__main__":
    sys.exit(StandIn().run(sys.argv))
