#pragma once
// RGBA icons of the program as GdkPixbufs, and as PNG files for the tray.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "window_shell/backend.h"
#include "window_shell/gtk/glib_ptr.h"

namespace korvel::window_shell::gtk {

// A pixbuf over the icon's static pixels (not a copy); null for an empty icon.
GObjectPtr<GdkPixbuf> pixbuf_from_icon(const IconView& icon);

// What the window manager is given for the windows: pixbufs over the icon's smaller sizes,
// largest first, or over the full icon when it has none. Nothing is scaled or copied.
std::vector<GObjectPtr<GdkPixbuf>> window_icon_sizes(const IconView& icon);

// Writes `icon` as `<dir>/<name>.png`: its PNG file as the build made it, or else its pixels
// scaled to at most `max_side` pixels a side.
Status write_icon_png(const IconView& icon, const std::string& dir, const std::string& name,
                      int max_side);

}  // namespace korvel::window_shell::gtk
