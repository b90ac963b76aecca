/*
 * Turns the window's own container border into the resize band: the page child is laid out inside
 * the border, so pointer events on the window's own surface can only come from the border. Motion
 * picks the edge under the pointer and sets the matching named cursor, and a left press on an edge
 * hands the drag to the window manager. Window-state events set the border to zero while the band
 * is hidden and restore it otherwise. The three handlers share no state beyond the window itself.
 */
#include "window_shell/gtk/resize_band.h"

#include "window_shell/gtk/glib_ptr.h"

#include <optional>

namespace korvel::window_shell::gtk {
namespace {

// Width in pixels of the border along each edge; the same number is used as the border width and
// as the depth tested in edge_at.
constexpr int kBandWidth = 5;
// A press this close to a corner along either edge resizes both ways, so that a corner is not
// a five-pixel square to aim for.
constexpr int kCornerReach = 16;

// Only the band belongs to the window's own surface; the page covers everything inside it.
bool on_band_surface(GtkWidget* widget, GdkWindow* event_window) {
  return event_window == gtk_widget_get_window(widget);
}

// The band is hidden when the window is not realised, not resizable, maximised or fullscreen.
bool band_shown(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !gtk_window_get_resizable(window)) return false;
  const GdkWindowState state = gdk_window_get_state(surface);
  return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0;
}

// Corners win over sides. For example, with an 800 by 600 window, (3, 10) is west and within 16 of
// the top, so it gives the north-west edge, while (3, 300) gives west.
std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const bool west = x < kBandWidth;
  const bool east = x >= width - kBandWidth;
  const bool north = y < kBandWidth;
  const bool south = y >= height - kBandWidth;
  // A point more than kBandWidth from every edge is on no edge.
  if (!west && !east && !north && !south) return std::nullopt;
  const bool near_west = x < kCornerReach;
  const bool near_east = x >= width - kCornerReach;
  const bool near_north = y < kCornerReach;
  const bool near_south = y >= height - kCornerReach;
  if ((north && near_west) || (west && near_north)) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((north && near_east) || (east && near_north)) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((south && near_west) || (west && near_south)) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((south && near_east) || (east && near_south)) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (north) return GDK_WINDOW_EDGE_NORTH;
  if (south) return GDK_WINDOW_EDGE_SOUTH;
  // Only west or east can still be set here, because north and south have already returned.
  return west ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  // Reached only for a value outside the eight edges listed above.
  return "default";
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  if (!on_band_surface(widget, event->window)) return FALSE;
  // When the band is hidden the edge is empty, so the null cursor below clears any resize cursor
  // left from an earlier motion.
  const auto edge =
      band_shown(GTK_WINDOW(widget)) ? edge_at(widget, event->x, event->y) : std::nullopt;
  GObjectPtr<GdkCursor> cursor(
      edge ? gdk_cursor_new_from_name(gtk_widget_get_display(widget), cursor_name(*edge))
           : nullptr);
  gdk_window_set_cursor(event->window, cursor.get());
  // FALSE lets the motion event go on to other handlers.
  return FALSE;
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  // Only a single primary press counts; the type check leaves out the double and triple press
  // events.
  if (!on_band_surface(widget, event->window) || event->type != GDK_BUTTON_PRESS ||
      event->button != GDK_BUTTON_PRIMARY || !band_shown(GTK_WINDOW(widget))) {
    return FALSE;
  }
  const auto edge = edge_at(widget, event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(widget), *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  // TRUE consumes the press once the window manager owns the drag.
  return TRUE;
}

gboolean on_state_changed(GtkWidget* widget, GdkEventWindowState*, gpointer) {
  gtk_container_set_border_width(GTK_CONTAINER(widget),
                                 band_shown(GTK_WINDOW(widget)) ? kBandWidth : 0);
  return FALSE;
}

}  // namespace

void add_resize_band(GtkWindow* window) {
  // The border is set here because no window-state event has arrived yet to set it.
  gtk_container_set_border_width(GTK_CONTAINER(window), kBandWidth);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state_changed), nullptr);
}

}  // namespace korvel::window_shell::gtk
