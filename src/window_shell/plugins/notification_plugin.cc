#include "window_shell/plugins/notification_plugin.h"

#include "window_shell/app.h"

namespace korvel::window_shell {

Status NotificationPlugin::initialize(App& app) {
  backend_ = &app.backend();
  return backend_->init_notifications(app.manifest().config.identifier,
                                      [this](const NotificationAction& action) { report(action); });
}

Status NotificationPlugin::show(const NotificationRequest& request) {
  if (backend_ == nullptr) return make_error("the notification component is not initialized");
  return backend_->show_notification(request);
}

void NotificationPlugin::on_action(ActionListener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

void NotificationPlugin::report(const NotificationAction& action) {
  // Listeners run without the lock, so one may register another or take locks of its own.
  std::vector<ActionListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(action);
}

}  // namespace korvel::window_shell
