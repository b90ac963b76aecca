#pragma once
// What a backend remembers of the notifications the desktop still shows, by the id the
// notification service gave each one, so that a later click or close can be reported with the
// notification's own record.
//
// A service may keep notifications for ever (some never send a close), and each record holds the
// page's extra data, so the memory is bounded: past `capacity` entries the oldest is forgotten
// first, and a click on a forgotten notification reports nothing.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "window_shell/backend.h"

namespace korvel::window_shell {

struct OpenNotification {
  NotificationRecord record;
  bool acted = false;  // the user clicked it; its close is then no dismissal
};

class OpenNotifications {
 public:
  // As many as the shell keeps links for.
  static constexpr std::size_t kDefaultCapacity = 200;

  explicit OpenNotifications(std::size_t capacity = kDefaultCapacity);

  // A service that reuses an id replaces the entry, which then counts as the newest.
  void add(std::uint32_t service_id, NotificationRecord record);
  OpenNotification* find(std::uint32_t service_id);
  std::optional<OpenNotification> take(std::uint32_t service_id);
  std::size_t size() const { return entries_.size(); }
  void clear();

 private:
  struct Entry {
    OpenNotification notification;
    std::list<std::uint32_t>::iterator age;
  };

  std::size_t capacity_;
  std::list<std::uint32_t> oldest_first_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace korvel::window_shell
