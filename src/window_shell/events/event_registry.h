#pragma once
// Which document listens for which event: the bookkeeping behind events sent to pages.
//
// Listeners belong to a document, not to a web view: each document's internal script draws a
// random token of its own and every listen carries it. When the document goes, its listeners
// go, and a listen that arrives late from a document already gone is refused, so nothing meant
// for one page is ever addressed to the next.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window_shell/backend.h"
#include "window_shell/result.h"

namespace korvel::window_shell {

// Event names are kept to the characters a page can pass safely: letters, digits, "-", "/",
// ":" and "_".
bool is_valid_event_name(std::string_view name);
// A document token: 1 to 64 letters and digits.
bool is_valid_document_token(std::string_view token);

class EventRegistry {
 public:
  Status listen(const std::string& webview_label, const std::string& document,
                const std::string& event, std::uint64_t id);
  void unlisten(const std::string& webview_label, const std::string& document,
                const std::string& event, std::uint64_t id);
  // The web view's document went: the listeners of every document it held go with it.
  void forget_page(const std::string& webview_label);

  // One delivery per document that listens for `event`; with a target, only in that web view.
  std::vector<std::pair<std::string, EventDelivery>> deliveries(
      const std::string& event, const std::string& payload_json,
      const std::optional<std::string>& target_label = std::nullopt) const;

 private:
  using Listener = std::pair<std::string, std::uint64_t>;  // event, page handler id
  struct Page {
    std::map<std::string, std::vector<Listener>> documents;  // by token
  };

  // How many tokens of gone documents a web view remembers, to refuse their late listens.
  static constexpr std::size_t kRememberedGoneDocuments = 16;

  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::map<std::string, std::deque<std::string>> gone_;  // by web view, newest last
};

}  // namespace korvel::window_shell
