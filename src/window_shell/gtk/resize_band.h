#pragma once
// Edge resizing for a window without a frame: the window manager draws no border to grab.

#include <gtk/gtk.h>

namespace korvel::window_shell::gtk {

// Gives `window` a band a few pixels wide along each edge that shows the matching resize cursor
// and starts the window manager's resize on a left press. The page is laid out inside the band;
// while the window is maximised or fullscreen there is no band and the page reaches the edges.
// Before the window is realised.
void add_resize_band(GtkWindow* window);

}  // namespace korvel::window_shell::gtk
