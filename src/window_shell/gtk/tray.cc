// The tray icon: a StatusNotifier item with a GtkMenu. The indicator takes its image from a
// theme folder, so the RGBA icon is written once as a PNG into a private runtime folder.

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/icon_pixbuf.h"

namespace korvel::window_shell::gtk {
namespace {

constexpr const char* kItemIdKey = "korvel-item-id";
constexpr const char* kIconName = "korvel-tray-icon";
constexpr int kTrayIconSide = 256;

void on_item_activate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (!id) return;
  fence_c_callback_or_report("tray menu",
                             [&] { static_cast<GtkBackend*>(self)->handle_tray_item(id); });
}

std::string runtime_folder(const std::string& app_id) {
  const char* base = g_getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = g_get_user_runtime_dir();
  GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
  return path.get();
}

}  // namespace

Status GtkBackend::create_tray(const TrayConfig& config) {
  if (indicator_) return make_error("the tray icon exists already");
  std::string icon_folder;
  if (config.icon) {
    icon_folder = runtime_folder(settings_.app_id);
    if (auto written = write_icon_png(*config.icon, icon_folder, kIconName, kTrayIconSide);
        !written) {
      return written;
    }
  }
  // The item advertises no title: the indicator falls back from an empty title to the
  // application's name (and from that to the program's name, the application id), and nothing
  // else of this client reads that name. It may be set once only, before the indicator.
  g_set_application_name("");
  const std::string id = (settings_.app_id.empty() ? "korvel" : settings_.app_id) + "-tray";
  indicator_ = adopt(app_indicator_new(id.c_str(), config.icon ? kIconName : "",
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!indicator_) return make_error("cannot create the tray icon");
  if (config.icon) {
    app_indicator_set_icon_theme_path(indicator_.get(), icon_folder.c_str());
    app_indicator_set_icon_full(indicator_.get(), kIconName, settings_.product_name.c_str());
  }

  tray_menu_ = sink(GTK_MENU(gtk_menu_new()));
  for (const auto& item_config : config.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(item_config.text.c_str());
    g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(item_config.id.c_str()), g_free);
    gtk_widget_set_sensitive(item, item_config.enabled);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_.get()), item);
  }
  gtk_widget_show_all(GTK_WIDGET(tray_menu_.get()));
  on_menu_event_ = config.on_menu_event;
  // A StatusNotifier host opens this menu on any click, the left one included.
  app_indicator_set_menu(indicator_.get(), tray_menu_.get());
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

void GtkBackend::remove_tray() {
  if (!indicator_) return;
  // A passive item is one the tray host hides; dropping the indicator unexports it.
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  indicator_.reset();
  tray_menu_.reset();
  on_menu_event_ = nullptr;
}

void GtkBackend::handle_tray_item(const std::string& item_id) {
  if (on_menu_event_) on_menu_event_(item_id);
}

}  // namespace korvel::window_shell::gtk
