#include "shell/main_window.h"

#include "manifest/identity.h"
#include "net/url.h"
#include "shell/notifications.h"

namespace korvel::shell {
namespace {

using window_shell::make_error;
using window_shell::Status;

window_shell::WindowConfig main_window_config(const net::Url& portal) {
  window_shell::WindowConfig config;
  config.label = kMainWindowLabel;
  config.url = portal.href();
  config.title = std::string(manifest::kProductName);
  config.width = 1280;
  config.height = 800;
  config.min_width = 960;
  config.min_height = 600;
  config.decorations = false;
  return config;
}

// A menu item as the tray takes it; an item without an id or a text cannot be chosen.
window_shell::Result<window_shell::TrayMenuItemConfig> menu_item(std::string id, std::string text) {
  if (id.empty() || text.empty()) return make_error("a menu item needs an id and a text");
  return window_shell::TrayMenuItemConfig{std::move(id), std::move(text), true};
}

}  // namespace

Status setup_shell(window_shell::App& app, const ShellSettings& settings) {
  // The notification bookkeeping first: desktop_notify and a click on a notification need it
  // as soon as the window's page can call.
  if (Status status = setup_notifications(app); !status) return status;

  // A portal address that does not parse is fatal before any window exists.
  const auto portal = net::Url::parse(settings.portal_url);
  if (!portal) return make_error("invalid portal address `" + settings.portal_url + "`");

  if (Status status = app.create_window(main_window_config(*portal)); !status) return status;

  auto show = menu_item(kTrayShowId, "打开" + std::string(manifest::kProductName));
  if (!show) return show.error();
  auto quit = menu_item(kTrayQuitId, "退出");
  if (!quit) return quit.error();

  // The tray shows the default window icon, when there is one, so both look alike.
  window_shell::TrayConfig tray;
  tray.menu = {show.value(), quit.value()};
  tray.menu_on_left_click = true;
  tray.on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  tray.icon = app.default_window_icon();
  return app.create_tray(tray);
}

void show_main_window(window_shell::App& app) {
  const auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void on_tray_menu_event(window_shell::App& app, const std::string& item_id) {
  if (item_id == kTrayShowId) {
    show_main_window(app);
  } else if (item_id == kTrayQuitId) {
    app.exit(0);
  }
}

}  // namespace korvel::shell
