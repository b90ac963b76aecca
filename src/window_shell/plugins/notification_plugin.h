#pragma once
// The desktop-notification component: shows system notifications and reports what the user
// does with them to every registered listener, from a thread of the component's own.

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "window_shell/backend.h"
#include "window_shell/plugin.h"

namespace korvel::window_shell {

class NotificationPlugin final : public Plugin {
 public:
  using ActionListener = std::function<void(const NotificationAction&)>;

  std::string_view name() const override { return "notification"; }
  Status initialize(App& app) override;

  Status show(const NotificationRequest& request);
  void on_action(ActionListener listener);

 private:
  void report(const NotificationAction& action);

  Backend* backend_ = nullptr;
  std::mutex listeners_mutex_;
  std::vector<ActionListener> listeners_;
};

}  // namespace korvel::window_shell
