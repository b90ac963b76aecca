#include "window_shell/events/event_registry.h"

#include <algorithm>

namespace korvel::window_shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

void EventRegistry::listen(const std::string& webview_label, const std::string& event,
                           std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto& page = listeners_[webview_label];
  const std::pair<std::string, std::uint64_t> entry{event, id};
  if (std::find(page.begin(), page.end(), entry) == page.end()) page.push_back(entry);
}

void EventRegistry::unlisten(const std::string& webview_label, const std::string& event,
                             std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto page = listeners_.find(webview_label);
  if (page == listeners_.end()) return;
  std::erase(page->second, std::pair<std::string, std::uint64_t>{event, id});
}

void EventRegistry::forget_page(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  listeners_.erase(webview_label);
}

std::vector<std::pair<std::string, EventDelivery>> EventRegistry::deliveries(
    const std::string& event, const std::string& payload_json,
    const std::optional<std::string>& target_label) const {
  std::vector<std::pair<std::string, EventDelivery>> result;
  std::lock_guard lock(mutex_);
  for (const auto& [webview, entries] : listeners_) {
    if (target_label && *target_label != webview) continue;
    EventDelivery delivery{event, payload_json, {}};
    for (const auto& [name, id] : entries) {
      if (name == event) delivery.handler_ids.push_back(id);
    }
    if (!delivery.handler_ids.empty()) result.emplace_back(webview, std::move(delivery));
  }
  return result;
}

}  // namespace korvel::window_shell
