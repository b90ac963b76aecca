#include "shell/notifications.h"

#include <cstdio>
#include <cstdlib>

#include "shell/main_window.h"
#include "window_shell/plugins/notification_plugin.h"

namespace korvel::shell {
namespace {

NotificationIdCounter next_notification_id;

window_shell::NotificationPlugin& notification_component(window_shell::App& app) {
  auto* component = app.plugin<window_shell::NotificationPlugin>();
  if (component == nullptr) {
    std::fprintf(stderr, "the notification component is not registered\n");
    std::abort();
  }
  return *component;
}

// The link carried in a notification's extra data, when it is a JSON string.
std::optional<std::string> link_in_extra(const window_shell::NotificationRecord& record) {
  const auto found = record.extra.find("link");
  if (found == record.extra.end() || !found->second.is_string()) return std::nullopt;
  return found->second.get<std::string>();
}

std::optional<std::string> take_stored_link(window_shell::App& app, std::int32_t id) {
  std::optional<std::string> link;
  notification_links_state(app).hold([&](NotificationLinks::Map& links) {
    const auto found = links.find(id);
    if (found == links.end()) return;
    link = std::move(found->second);
    links.erase(found);
  });
  return link;
}

}  // namespace

std::int32_t take_notification_id() { return next_notification_id.take(); }

window_shell::Status setup_notifications(window_shell::App& app) {
  app.state().emplace<NotificationLinks>();
  notification_component(app).on_action([&app](const window_shell::NotificationAction& action) {
    on_notification_action(app, action);
  });
  return {};
}

NotificationLinks& notification_links_state(window_shell::App& app) {
  return app.state().get<NotificationLinks>();
}

void desktop_notify(window_shell::App& app, const std::string& title, const std::string& body,
                    const std::string& link, std::function<void(window_shell::Status)> done) {
  const std::int32_t id = take_notification_id();
  // The link is stored before the notification is shown and stays when showing fails. With a
  // broken lock nothing is stored, and a click can only use the notification's own data.
  try {
    notification_links_state(app).hold([&](NotificationLinks::Map& links) {
      if (links.size() > MAX_NOTIFICATION_LINKS) links.clear();
      links.insert_or_assign(id, link);
    });
  } catch (const std::exception&) {
    // Storing failed (out of memory): the lock is broken now, the notification still shows.
  }
  window_shell::NotificationRequest request;
  request.id = id;
  request.title = title;
  request.body = body;
  request.extra.emplace("link", window_shell::Json(link));
  notification_component(app).show(request, std::move(done));
}

void on_notification_action(window_shell::App& app,
                            const window_shell::NotificationAction& action) {
  if (action.action_id != "tap" || !action.notification) return;
  std::optional<std::string> link = link_in_extra(*action.notification);
  if (!link) link = take_stored_link(app, action.notification->id);
  if (!link) return;
  // No lock is held from here on.
  show_main_window(app);
  (void)app.emit(kNotificationActivatedEvent, window_shell::Json(*link));
}

}  // namespace korvel::shell
