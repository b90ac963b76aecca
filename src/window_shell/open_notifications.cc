/*
 * Notifications are kept in a hash map by service id, alongside a list in insertion order. Each
 * entry holds its own list iterator, so take unlinks both in constant time.
 */
#include "window_shell/open_notifications.h"

#include <utility>

namespace korvel::window_shell {

OpenNotifications::OpenNotifications(std::size_t capacity) : capacity_(capacity) {}

void OpenNotifications::add(std::uint32_t service_id, NotificationRecord record) {
  (void)take(service_id);
  // Evicts until there is room for one more. With capacity 3 and three entries, the oldest goes
  // before the new one is added.
  while (!entries_.empty() && entries_.size() >= capacity_) {
    entries_.erase(oldest_first_.front());
    oldest_first_.pop_front();
  }
  // A capacity of zero keeps nothing, and add becomes a no-op after eviction.
  if (capacity_ == 0) return;
  const auto age = oldest_first_.insert(oldest_first_.end(), service_id);
  entries_.emplace(service_id, Entry{OpenNotification{std::move(record), false}, age});
}

OpenNotification* OpenNotifications::find(std::uint32_t service_id) {
  const auto found = entries_.find(service_id);
  return found == entries_.end() ? nullptr : &found->second.notification;
}

std::optional<OpenNotification> OpenNotifications::take(std::uint32_t service_id) {
  const auto found = entries_.find(service_id);
  if (found == entries_.end()) return std::nullopt;
  OpenNotification taken = std::move(found->second.notification);
  oldest_first_.erase(found->second.age);
  entries_.erase(found);
  return taken;
}

void OpenNotifications::clear() {
  entries_.clear();
  oldest_first_.clear();
}

}  // namespace korvel::window_shell
