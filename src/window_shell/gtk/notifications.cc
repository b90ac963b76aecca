// Desktop notifications over org.freedesktop.Notifications (libnotify). Each user action is
// reported on a thread of its own: listeners may block and must never hold up the main loop.

#include <thread>
#include <utility>

#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

constexpr const char* kDefaultAction = "default";

void on_default_action(NotifyNotification* notification, char*, gpointer self) {
  static_cast<GtkBackend*>(self)->handle_notification_action(notification);
}

void on_closed(NotifyNotification* notification, gpointer self) {
  static_cast<GtkBackend*>(self)->handle_notification_closed(notification);
}

void report_off_main(const std::function<void(const NotificationAction&)>& listener,
                     NotificationAction action) {
  if (!listener) return;
  std::thread([listener, action = std::move(action)] { listener(action); }).detach();
}

}  // namespace

Status GtkBackend::init_notifications(const std::string& app_id,
                                      std::function<void(const NotificationAction&)> on_action) {
  if (!notify_ready_) {
    if (!notify_init(app_id.c_str())) return make_error("cannot initialise notifications");
    notify_ready_ = true;
  }
  notify_app_id_ = app_id;
  on_notification_action_ = std::move(on_action);
  return {};
}

Status GtkBackend::show_notification(const NotificationRequest& request) {
  if (!notify_ready_) return make_error("notifications are not initialised");
  auto notification =
      adopt(notify_notification_new(request.title.c_str(), request.body.c_str(), nullptr));
  NotifyNotification* raw = notification.get();
  notify_notification_set_hint(raw, "desktop-entry", g_variant_new_string(notify_app_id_.c_str()));
  for (const auto& [key, value] : request.extra) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    notify_notification_set_hint(raw, ("x-korvel-" + key).c_str(),
                                 g_variant_new_string(text.c_str()));
  }
  notify_notification_add_action(raw, kDefaultAction, "打开", on_default_action, this, nullptr);
  g_signal_connect(raw, "closed", G_CALLBACK(on_closed), this);

  GErrorSlot error;
  if (!notify_notification_show(raw, error.out())) {
    g_signal_handlers_disconnect_by_data(raw, this);
    return make_error(error ? error.message() : "the notification could not be shown");
  }
  notifications_[raw] = ShownNotification{std::move(notification),
                                          NotificationRecord{request.id, request.extra}, false};
  return {};
}

void GtkBackend::handle_notification_action(NotifyNotification* notification) {
  auto it = notifications_.find(notification);
  if (it == notifications_.end()) return;
  it->second.acted = true;
  report_off_main(on_notification_action_, NotificationAction{"tap", it->second.record});
}

void GtkBackend::handle_notification_closed(NotifyNotification* notification) {
  auto it = notifications_.find(notification);
  if (it == notifications_.end()) return;
  if (!it->second.acted) {
    report_off_main(on_notification_action_, NotificationAction{"dismissed", it->second.record});
  }
  // Released from an idle: the signal is still being emitted on this object.
  auto finished = std::make_shared<ShownNotification>(std::move(it->second));
  notifications_.erase(it);
  post_to_main([finished] {});
}

}  // namespace korvel::window_shell::gtk
