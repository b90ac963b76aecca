#pragma once
// The application's managed-state store: one value per type, kept for the process's life.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace korvel::window_shell {

std::string readable_type_name(const std::type_info& type);

class ManagedState {
 public:
  // Stores `value` unless a value of type T is already stored, in which case the new one is
  // discarded and the call returns false.
  template <typename T>
  bool manage(T value) {
    return emplace<T>(std::move(value));
  }

  // The same, for values built in place (a type holding a mutex cannot be moved).
  template <typename T, typename... Args>
  bool emplace(Args&&... args) {
    std::lock_guard lock(mutex_);
    auto [slot, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) slot->second = std::make_shared<T>(std::forward<Args>(args)...);
    return inserted;
  }

  // The stored T, or nullptr. The store's lock is released before the result is returned; the
  // value itself stays where it is for the rest of the run.
  template <typename T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // The stored T. Asking for a type that was never stored is a programming error.
  template <typename T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    std::fprintf(stderr, "state not managed for type %s\n", readable_type_name(typeid(T)).c_str());
    std::abort();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace korvel::window_shell
