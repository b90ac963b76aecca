#pragma once
// Desktop notifications: `desktop_notify` shows one and remembers its link; a click on it
// brings window `main` back and tells the pages which link the user came back for.

#include <atomic>
#include <cstdint>
#include <string>

#include "shell/notification_links.h"
#include "window_shell/app.h"
#include "window_shell/backend.h"

namespace korvel::shell {

inline constexpr const char* kNotificationActivatedEvent = "desktop-notification-activated";

// The id of the next notification; starts at 10000 in every run, wraps without a check.
std::int32_t take_notification_id();

// Puts an empty NotificationLinks into the managed state and installs the listener; both must
// exist before the first desktop_notify.
window_shell::Status setup_notifications(window_shell::App& app);

NotificationLinks& notification_links_state(window_shell::App& app);

// Shows the notification; the error is the notification component's text.
window_shell::Status desktop_notify(window_shell::App& app, const std::string& title,
                                    const std::string& body, const std::string& link);

// The listener of the notification component; runs on the component's own thread.
void on_notification_action(window_shell::App& app, const window_shell::NotificationAction& action);

}  // namespace korvel::shell
