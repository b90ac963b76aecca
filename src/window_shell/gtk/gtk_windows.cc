// Windows of the GTK backend: one GtkWindow holding one WebKitWebView, both under one label.

#include <utility>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/resize_band.h"

namespace korvel::window_shell::gtk {
namespace {

// The key under which set_label keeps a heap copy of the label on both the window and its web
// view, so the C callbacks and webview_label_of can map a widget back to its label.
constexpr const char* kLabelKey = "korvel-label";

// A close request whose hooks fail is let through, as if no hook had vetoed it.
gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer self) {
  // The lambda's value is returned, or the FALSE fallback if it throws. From delete-event, TRUE
  // stops GTK from destroying the window and FALSE lets the close go on.
  return fence_c_callback_or_report(
      "a window's close request",
      [&]() -> gboolean {
        auto* backend = static_cast<GtkBackend*>(self);
        const char* label =
            static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kLabelKey));
        // With no label or no client there is nothing to veto, so the close proceeds.
        if (!label || !backend->client()) return FALSE;
        return backend->client()->on_close_requested(label) ? TRUE : FALSE;
      },
      gboolean{FALSE});
}

// Runs whenever GTK destroys the window, whether after a close or from gtk_widget_destroy in
// tear_down, so the map entry goes with the widget.
void on_destroy(GtkWidget* widget, gpointer self) {
  fence_c_callback_or_report("a window's end", [&] {
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kLabelKey));
    if (label) static_cast<GtkBackend*>(self)->forget_window(label);
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  fence_c_callback_or_report("a page load", [&] {
    auto* backend = static_cast<GtkBackend*>(self);
    // Of all the load stages, only the commit is reported to the client.
    if (event != WEBKIT_LOAD_COMMITTED || !backend->client()) return;
    backend->client()->on_page_committed(webview_label_of(view));
  });
}

void set_label(gpointer object, const std::string& label) {
  // g_free releases the copy when the object is finalized or the key is set again.
  g_object_set_data_full(G_OBJECT(object), kLabelKey, g_strdup(label.c_str()), g_free);
}

void apply_size(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // Hints are set only when some minimum is positive. For example, min_width 400 and min_height 0
  // give hints of 400 x 0.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width);
    hints.min_height = static_cast<int>(config.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, config.resizable);
}

}  // namespace

std::string webview_label_of(WebKitWebView* view) {
  if (!view) return {};
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? label : "";
}

Status GtkBackend::create_window(const WindowConfig& config) {
  // context_ is set only by init's create_web_context step, so a missing one means no usable init.
  if (!context_) return make_error("the window shell is not initialised");
  if (config.label.empty()) return make_error("a window needs a label");
  // Labels are unique keys: a second window under the same label would collide in windows_.
  if (has_window(config.label)) {
    return make_error("a window labelled `" + config.label + "` already exists");
  }
  // A toplevel is never floating: the toolkit keeps one reference until it is destroyed, and
  // this one is ours.
  auto window = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window.get(), config.title.c_str());
  apply_size(window.get(), config);
  gtk_window_set_decorated(window.get(), config.decorations);
  // An undecorated window has no frame to grab, so a band is added to let the user resize it.
  if (!config.decorations && config.resizable) add_resize_band(window.get());
  if (config.center) gtk_window_set_position(window.get(), GTK_WIN_POS_CENTER);
  set_label(window.get(), config.label);

  // adopt takes the new manager's only reference. The web view holds its own, so dropping this one
  // when the function returns leaves the view's manager alive.
  auto content = adopt(new_content_manager());
  // sink makes the view's floating reference ours. gtk_container_add below then takes the window's
  // own reference, and the entry keeps the view alive.
  auto view = sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                "user-content-manager", content.get(), nullptr)));
  set_label(view.get(), config.label);
  gtk_container_add(GTK_CONTAINER(window.get()), GTK_WIDGET(view.get()));

  g_signal_connect(window.get(), "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window.get(), "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view.get(), "load-changed", G_CALLBACK(on_load_changed), this);

  webkit_web_view_load_uri(view.get(), config.url.c_str());
  gtk_widget_show(GTK_WIDGET(view.get()));
  // Taken before the move into the map, after which window is empty.
  GtkWindow* raw = window.get();
  windows_.emplace(config.label, WindowEntry{std::move(window), std::move(view)});
  if (config.visible) {
    gtk_widget_show(GTK_WIDGET(raw));
    // Focus is requested only for a window that is shown.
    if (config.focused) gtk_window_present_with_time(raw, gtk_get_current_event_time());
  }
  return {};
}

void GtkBackend::forget_window(const std::string& label) {
  // The destructor empties the map first, and the client may be gone by then.
  if (windows_.erase(label) > 0 && client_) client_->on_page_committed(label);
}

const WindowEntry* GtkBackend::find(std::string_view label) const {
  // windows_ compares with std::less<>, so a string_view looks up without building a std::string.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool GtkBackend::has_window(std::string_view label) const { return find(label) != nullptr; }

std::vector<std::string> GtkBackend::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

namespace {

Status start_dragging(GtkWindow* window) {
  // The pointer's screen position becomes the drag's root coordinates, and button 1 marks it as a
  // primary-button drag.
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return make_error("no pointer to drag the window with");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
  return {};
}

}  // namespace

// An unknown label fails before any GTK call.
Status GtkBackend::window_op(std::string_view label, WindowOp op) {
  const WindowEntry* entry = find(label);
  if (!entry) return make_error("window not found: " + std::string(label));
  GtkWindow* window = entry->window.get();
  switch (op) {
    case WindowOp::Show:
      gtk_widget_show(GTK_WIDGET(window));
      return {};
    case WindowOp::Hide:
      gtk_widget_hide(GTK_WIDGET(window));
      return {};
    case WindowOp::Unminimize:
      gtk_window_deiconify(window);
      return {};
    case WindowOp::SetFocus:
      gtk_window_present_with_time(window, gtk_get_current_event_time());
      return {};
    case WindowOp::Minimize:
      gtk_window_iconify(window);
      return {};
    case WindowOp::ToggleMaximize:
      // Chosen by the current state: a maximized window is restored and any other is maximized.
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      return {};
    case WindowOp::StartDragging:
      return start_dragging(window);
    case WindowOp::RequestClose:
      // gtk_window_close sends a delete event as a user's close would, so the hooks in
      // on_delete_event can still veto it.
      gtk_window_close(window);
      return {};
  }
  // Reached only for an op outside the listed enumerators, since every case returns.
  return make_error("unknown window operation");
}

}  // namespace korvel::window_shell::gtk
