#pragma once
// Desktop notifications: `desktop_notify` shows one and remembers its link; a click on it
// brings window `main` back and tells the pages which link the user came back for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/notification_links.h"
#include "window_shell/app.h"
#include "window_shell/backend.h"

namespace korvel::shell {

inline constexpr const char* kNotificationActivatedEvent = "desktop-notification-activated";

// What each notification carries besides the page's text: the label of the action that a click
// on it stands for, and the prefix under which its extra data travels to the desktop.
inline constexpr const char* kNotificationOpenLabel = "打开";
inline constexpr const char* kNotificationExtraPrefix = "x-korvel-";

// Notification ids: start at 10000, wrap without a check. The shell keeps one counter for the
// whole process, so ids stay unique across everything the process shows.
class NotificationIdCounter {
 public:
  static constexpr std::uint32_t kFirstId = 10000;
  explicit NotificationIdCounter(std::uint32_t first = kFirstId) : next_(first) {}
  std::int32_t take() {
    return static_cast<std::int32_t>(next_.fetch_add(1, std::memory_order_relaxed));
  }

 private:
  std::atomic<std::uint32_t> next_;
};

// The id of the next notification, from the process's counter.
std::int32_t take_notification_id();

// The notification bookkeeping that desktop_notify and a click rely on: an empty
// NotificationLinks in the managed state, and the listener of the notification component.
window_shell::Status setup_notifications(window_shell::App& app);

NotificationLinks& notification_links_state(window_shell::App& app);

// Stores the link and hands the notification to the desktop; `done` gets the outcome on the
// main thread, with the notification component's error text when it could not be shown.
void desktop_notify(window_shell::App& app, const std::string& title, const std::string& body,
                    const std::string& link, std::function<void(window_shell::Status)> done);

// The listener of the notification component; runs on a worker of the asynchronous runtime.
void on_notification_action(window_shell::App& app, const window_shell::NotificationAction& action);

}  // namespace korvel::shell
