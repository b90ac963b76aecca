// The read-only window queries of the bridge, answered as the JSON the page receives.
// Positions and sizes are physical pixels: GTK's logical values times the scale factor.

#include <string>

#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

// Converts logical GDK values to physical pixels with an integer scale. For example, the logical
// point (100, 50) at scale 2 becomes {"x": 200, "y": 100}.
Json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
Json size(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

// Each monitor is scaled by its own factor, not by the window's. A null monitor answers JSON null,
// which lets callers pass GDK lookups straight through.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  // A null model gives a JSON null name, not an empty string.
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", point(geometry.x, geometry.y, scale)},
          {"size", size(geometry.width, geometry.height, scale)},
          {"scaleFactor", scale},
          {"workArea",
           {{"position", point(work.x, work.y, scale)},
            {"size", size(work.width, work.height, scale)}}}};
}

// This can still be null when the display has no monitor at index 0, and monitor_json turns that
// into JSON null.
GdkMonitor* primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a RandR primary (Xvfb, some setups) the first monitor is the main one.
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The x and y arguments are physical pixels. Each monitor's logical rectangle is scaled by that
// monitor's factor before the test, so mixed-scale setups compare in one unit.
Result<Json> monitor_from_point(GdkDisplay* display, const Json& args) {
  if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args["x"].is_number() ||
      !args["y"].is_number()) {
    return make_error("monitor_from_point needs the numbers x and y");
  }
  const double x = args["x"].get<double>();
  const double y = args["y"].get<double>();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    // The test is half-open, so left and top edges belong to a monitor but right and bottom edges
    // do not. A monitor at logical x 0, width 1280 and scale 2 covers physical x 0 to 2559, and x
    // 2560 belongs to its right-hand neighbour.
    if (x >= r.x * scale && x < (r.x + r.width) * scale && y >= r.y * scale &&
        y < (r.y + r.height) * scale) {
      return monitor_json(monitor);
    }
  }
  // A point on no monitor is not an error: it answers JSON null.
  return Json(nullptr);
}

// Lists one entry per monitor, in GDK's index order.
Json all_monitors(GdkDisplay* display) {
  Json list = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return list;
}

// The pointer position is scaled by the window's factor, not by the factor of the monitor under
// the pointer. With no seat or pointer the answer is (0, 0).
Json cursor_position(GdkDisplay* display, int scale) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0;
  int y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return point(x, y, scale);
}

// Only the prefer-dark setting is read. A dark theme chosen by name, with that flag off, still
// reports "light".
std::string theme_name() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

// An unrealized window has no GdkWindow, so it gets empty flags, and the fullscreen, minimized and
// always-on-top queries answer false.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

// Once realized, the frame extents include the window manager's decorations. Before that, GTK's
// own position and size are used, and they exclude decorations.
Json outer_rect(GtkWindow* window, int scale, bool want_position) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle r{};
  if (gdk_window) {
    gdk_window_get_frame_extents(gdk_window, &r);
  } else {
    gtk_window_get_position(window, &r.x, &r.y);
    gtk_window_get_size(window, &r.width, &r.height);
  }
  return want_position ? point(r.x, r.y, scale) : size(r.width, r.height, scale);
}

// Gives the client area's origin in root coordinates. An unrealized window falls back to GTK's
// window position.
Json inner_position(GtkWindow* window, int scale) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0;
  int y = 0;
  if (gdk_window) {
    gdk_window_get_origin(gdk_window, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  return point(x, y, scale);
}

}  // namespace

// Finds the window by label and computes its display, scale and state once for every query. An
// unknown label is an error, not a null answer.
Result<Json> GtkBackend::query_window(std::string_view label, WindowQuery query, const Json& args) {
  const WindowEntry* entry = find(label);
  if (!entry) return make_error("window not found: " + std::string(label));
  GtkWindow* window = entry->window.get();
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState state = state_of(window);

  switch (query) {
    case WindowQuery::ScaleFactor:
      // The scale is sent as a JSON number with a fractional type, although GTK's factor is always
      // whole.
      return Json(static_cast<double>(scale));
    case WindowQuery::InnerPosition:
      return inner_position(window, scale);
    case WindowQuery::OuterPosition:
      return outer_rect(window, scale, true);
    case WindowQuery::InnerSize: {
      int width = 0;
      int height = 0;
      // The client size excludes decorations, unlike OuterSize.
      gtk_window_get_size(window, &width, &height);
      return size(width, height, scale);
    }
    case WindowQuery::OuterSize:
      return outer_rect(window, scale, false);
    case WindowQuery::IsFullscreen:
      return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    case WindowQuery::IsMinimized:
      return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    case WindowQuery::IsMaximized:
      return Json(gtk_window_is_maximized(window) != FALSE);
    case WindowQuery::IsFocused:
      // The FOCUSED state flag lags behind; the toplevel's active flag follows the WM.
      return Json(gtk_window_is_active(window) != FALSE);
    case WindowQuery::IsDecorated:
      return Json(gtk_window_get_decorated(window) != FALSE);
    case WindowQuery::IsResizable:
    // Maximizable shares the resizable flag, so a fixed-size window reports that it cannot be
    // maximized.
    case WindowQuery::IsMaximizable:
      return Json(gtk_window_get_resizable(window) != FALSE);
    case WindowQuery::IsMinimizable:
      // The answer is constant, whatever the window's settings.
      return Json(true);
    case WindowQuery::IsClosable:
      return Json(gtk_window_get_deletable(window) != FALSE);
    case WindowQuery::IsVisible:
      return Json(gtk_widget_is_visible(widget) != FALSE);
    case WindowQuery::IsEnabled:
      return Json(gtk_widget_is_sensitive(widget) != FALSE);
    case WindowQuery::IsAlwaysOnTop:
      return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    case WindowQuery::Title: {
      const char* title = gtk_window_get_title(window);
      return Json(title ? title : "");
    }
    case WindowQuery::CurrentMonitor: {
      GdkWindow* gdk_window = gtk_widget_get_window(widget);
      return gdk_window ? monitor_json(gdk_display_get_monitor_at_window(display, gdk_window))
                        : Json(nullptr);
    }
    case WindowQuery::PrimaryMonitor:
      return monitor_json(primary_monitor(display));
    case WindowQuery::MonitorFromPoint:
      return monitor_from_point(display, args);
    case WindowQuery::AvailableMonitors:
      return all_monitors(display);
    case WindowQuery::CursorPosition:
      return cursor_position(display, scale);
    case WindowQuery::Theme:
      return Json(theme_name());
  }
  // Reached only for a query value outside the handled enumerators.
  return make_error("unknown window query");
}

}  // namespace korvel::window_shell::gtk
