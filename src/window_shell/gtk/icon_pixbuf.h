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

// `icon` scaled to the usual icon-theme sides that are smaller than it, largest first: what
// the window manager is given for the windows.
std::vector<GObjectPtr<GdkPixbuf>> window_icon_sizes(const IconView& icon);

// Writes `icon`, scaled to at most `max_side` pixels a side, as `<dir>/<name>.png`.
Status write_icon_png(const IconView& icon, const std::string& dir, const std::string& name,
                      int max_side);

}  // namespace korvel::window_shell::gtk
