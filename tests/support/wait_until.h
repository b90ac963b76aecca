#pragma once
// Waiting on a state another thread or process brings about, with a deadline that only a
// fault reaches.

#include <chrono>
#include <thread>

namespace korvel::testing {

inline constexpr std::chrono::milliseconds kGenerousDeadline = std::chrono::seconds(10);

// True as soon as `reached()` is; false when `limit` passed first.
template <typename Predicate>
bool wait_until(Predicate reached, std::chrono::milliseconds limit = kGenerousDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reached()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace korvel::testing
