/*
 * Records, under one mutex, which document tokens of each web view label listen for which event
 * and handler id, plus a short memory of tokens whose page was forgotten. listen and unlisten edit
 * one document's list; forget_page moves all of a view's tokens into the gone memory, so that
 * later listens from them are refused; deliveries turns the listeners into one EventDelivery per
 * document that has a matching handler.
 */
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

bool is_valid_document_token(std::string_view token) {
  // Example: a 64-character token of letters and digits passes; a 65-character one, or one holding
  // "-", fails.
  if (token.empty() || token.size() > 64) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

Status EventRegistry::listen(const std::string& webview_label, const std::string& document,
                             const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Only the last kRememberedGoneDocuments tokens are checked; an older gone token is accepted
  // again.
  if (const auto gone = gone_.find(webview_label); gone != gone_.end()) {
    if (std::find(gone->second.begin(), gone->second.end(), document) != gone->second.end()) {
      return make_error("the listening document is gone");
    }
  }
  auto& listeners = pages_[webview_label].documents[document];
  const Listener entry{event, id};
  // The same event and id twice are stored once, so a repeated listen still delivers once.
  if (std::find(listeners.begin(), listeners.end(), entry) == listeners.end()) {
    listeners.push_back(entry);
  }
  return {};
}

void EventRegistry::unlisten(const std::string& webview_label, const std::string& document,
                             const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview_label);
  if (page == pages_.end()) return;
  const auto listeners = page->second.documents.find(document);
  if (listeners == page->second.documents.end()) return;
  // Removes every equal entry; the document stays with a possibly empty list, which deliveries
  // skips.
  std::erase(listeners->second, Listener{event, id});
}

void EventRegistry::forget_page(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview_label);
  if (page == pages_.end()) return;
  auto& gone = gone_[webview_label];
  for (const auto& [document, listeners] : page->second.documents) {
    gone.push_back(document);
    // The oldest token goes first; tokens are added in the map's sorted order, not the order the
    // documents came in.
    if (gone.size() > kRememberedGoneDocuments) gone.pop_front();
  }
  pages_.erase(page);
}

std::vector<std::pair<std::string, EventDelivery>> EventRegistry::deliveries(
    const std::string& event, const std::string& payload_json,
    const std::optional<std::string>& target_label) const {
  std::vector<std::pair<std::string, EventDelivery>> result;
  std::lock_guard lock(mutex_);
  for (const auto& [webview, page] : pages_) {
    if (target_label && *target_label != webview) continue;
    for (const auto& [document, listeners] : page.documents) {
      // Results follow map order: by web view label, then by token.
      EventDelivery delivery{event, payload_json, {}, document};
      for (const auto& [name, id] : listeners) {
        if (name == event) delivery.handler_ids.push_back(id);
      }
      if (!delivery.handler_ids.empty()) result.emplace_back(webview, std::move(delivery));
    }
  }
  return result;
}

}  // namespace korvel::window_shell
