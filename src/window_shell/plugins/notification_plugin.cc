#include "window_shell/plugins/notification_plugin.h"

#include <utility>

#include "window_shell/app.h"

namespace korvel::window_shell {

NotificationPlugin::NotificationPlugin(Texts texts) : texts_(std::move(texts)) {}

Status NotificationPlugin::initialize(App& app) {
  app_ = &app;
  NotificationSettings settings{app.manifest().config.identifier, texts_.open_label,
                                texts_.extra_prefix};
  return app.backend().init_notifications(settings, [this](const NotificationAction& action) {
    // The application ends its runtime, after the queued tasks, before it destroys plugins.
    app_->runtime().spawn([this, action] { report(action); });
  });
}

void NotificationPlugin::show(const NotificationRequest& request,
                              std::function<void(Status)> done) {
  if (app_ == nullptr) {
    done(make_error("the notification component is not initialized"));
    return;
  }
  app_->backend().show_notification(request, std::move(done));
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
