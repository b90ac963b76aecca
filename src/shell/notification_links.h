#pragma once
// The link of every notification the shell showed, by notification id, for a click whose
// notification carries no link of its own.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvel::shell {

inline constexpr std::size_t MAX_NOTIFICATION_LINKS = 200;

class NotificationLinks {
 public:
  using Map = std::unordered_map<std::int32_t, std::string>;

  // Runs `use` on the map under the lock and returns true; returns false without running it
  // when the lock is broken. A `use` that throws breaks the lock for the rest of the run and
  // the exception goes on to the caller.
  template <typename Use>
  bool hold(Use&& use) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    try {
      use(links_);
    } catch (...) {
      broken_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  Map links_;
};

}  // namespace korvel::shell
