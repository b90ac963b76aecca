#pragma once
// The desktop-notification component: shows system notifications and reports what the user
// does with them to every registered listener.
//
// The backend reports actions on the main thread; the component hands each one to the
// asynchronous runtime, so a listener may block or take locks without holding up the window.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/backend.h"
#include "window_shell/plugin.h"

namespace korvel::window_shell {

class NotificationPlugin final : public Plugin {
 public:
  using ActionListener = std::function<void(const NotificationAction&)>;

  // The application's own wording of what each notification carries besides its text.
  struct Texts {
    std::string open_label;
    std::string extra_prefix;
  };

  explicit NotificationPlugin(Texts texts);

  std::string_view name() const override { return "notification"; }
  Status initialize(App& app) override;

  // `done` gets the outcome once, on the main thread (see Backend::show_notification).
  void show(const NotificationRequest& request, std::function<void(Status)> done);
  // Listeners run on the asynchronous runtime's workers, in the order they were added.
  void on_action(ActionListener listener);

 private:
  void report(const NotificationAction& action);

  Texts texts_;
  App* app_ = nullptr;
  std::mutex listeners_mutex_;
  std::vector<ActionListener> listeners_;
};

}  // namespace korvel::window_shell
