#pragma once
// Which page listens for which event: the bookkeeping behind events sent to pages.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window_shell/backend.h"

namespace korvel::window_shell {

// Event names are kept to the characters a page can pass safely: letters, digits, "-", "/",
// ":" and "_".
bool is_valid_event_name(std::string_view name);

class EventRegistry {
 public:
  void listen(const std::string& webview_label, const std::string& event, std::uint64_t id);
  void unlisten(const std::string& webview_label, const std::string& event, std::uint64_t id);
  // A new document replaced the page: its listeners went with the old one.
  void forget_page(const std::string& webview_label);

  // One delivery per web view that listens for `event`; with a target, only that web view.
  std::vector<std::pair<std::string, EventDelivery>> deliveries(
      const std::string& event, const std::string& payload_json,
      const std::optional<std::string>& target_label = std::nullopt) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::pair<std::string, std::uint64_t>>> listeners_;
};

}  // namespace korvel::window_shell
