// The read-only window queries of the bridge, answered as the JSON the page receives.
// Positions and sizes are physical pixels: GTK's logical values times the scale factor.

#include <string>

#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

Json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
Json size(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", point(geometry.x, geometry.y, scale)},
          {"size", size(geometry.width, geometry.height, scale)},
          {"scaleFactor", scale},
          {"workArea",
           {{"position", point(work.x, work.y, scale)},
            {"size", size(work.width, work.height, scale)}}}};
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a RandR primary (Xvfb, some setups) the first monitor is the main one.
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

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
    if (x >= r.x * scale && x < (r.x + r.width) * scale && y >= r.y * scale &&
        y < (r.y + r.height) * scale) {
      return monitor_json(monitor);
    }
  }
  return Json(nullptr);
}

Json all_monitors(GdkDisplay* display) {
  Json list = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return list;
}

Json cursor_position(GdkDisplay* display, int scale) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0;
  int y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return point(x, y, scale);
}

std::string theme_name() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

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

Result<Json> GtkBackend::query_window(std::string_view label, std::string_view query,
                                      const Json& args) {
  const WindowEntry* entry = find(label);
  if (!entry) return make_error("window not found: " + std::string(label));
  GtkWindow* window = entry->window.get();
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState state = state_of(window);

  if (query == "scale_factor") return Json(static_cast<double>(scale));
  if (query == "inner_position") return inner_position(window, scale);
  if (query == "outer_position") return outer_rect(window, scale, true);
  if (query == "inner_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return size(width, height, scale);
  }
  if (query == "outer_size") return outer_rect(window, scale, false);
  if (query == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (query == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (query == "is_maximized") return Json(gtk_window_is_maximized(window) != FALSE);
  // The FOCUSED state flag lags behind; the toplevel's active flag follows the WM.
  if (query == "is_focused") return Json(gtk_window_is_active(window) != FALSE);
  if (query == "is_decorated") return Json(gtk_window_get_decorated(window) != FALSE);
  if (query == "is_resizable") return Json(gtk_window_get_resizable(window) != FALSE);
  if (query == "is_maximizable") return Json(gtk_window_get_resizable(window) != FALSE);
  if (query == "is_minimizable") return Json(true);
  if (query == "is_closable") return Json(gtk_window_get_deletable(window) != FALSE);
  if (query == "is_visible") return Json(gtk_widget_is_visible(widget) != FALSE);
  if (query == "is_enabled") return Json(gtk_widget_is_sensitive(widget) != FALSE);
  if (query == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (query == "title") {
    const char* title = gtk_window_get_title(window);
    return Json(title ? title : "");
  }
  if (query == "current_monitor") {
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    return gdk_window ? monitor_json(gdk_display_get_monitor_at_window(display, gdk_window))
                      : Json(nullptr);
  }
  if (query == "primary_monitor") return monitor_json(primary_monitor(display));
  if (query == "monitor_from_point") return monitor_from_point(display, args);
  if (query == "available_monitors") return all_monitors(display);
  if (query == "cursor_position") return cursor_position(display, scale);
  if (query == "theme") return Json(theme_name());
  if (query == "get_all_windows") return Json(window_labels());
  if (query == "activity_name" || query == "scene_identifier") {
    return make_error(std::string(query) + " is not available on this platform");
  }
  return make_error("unknown window query: " + std::string(query));
}

}  // namespace korvel::window_shell::gtk
