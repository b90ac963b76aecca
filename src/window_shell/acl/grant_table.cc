#include "window_shell/acl/grant_table.h"

#include <algorithm>
#include <utility>

namespace korvel::window_shell::acl {
namespace {

constexpr std::string_view kWindowShellCommandPrefix = "plugin:";

bool any_matches(const std::vector<net::LabelGlob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const net::LabelGlob& p) { return p.matches(label); });
}

struct OriginMatcher {
  const CallOrigin& call;

  bool operator()(const EmbeddedContent&) const { return call.is_embedded_content(); }
  // A remote pattern never admits the embedded content, nor an address that did not parse.
  bool operator()(const net::RemotePattern& pattern) const {
    return !call.is_embedded_content() && call.address && pattern.test(*call.address);
  }
};

}  // namespace

bool CommandGrant::matches_origin(const CallOrigin& call) const {
  return std::visit(OriginMatcher{call}, origin);
}

bool CommandGrant::matches_labels(std::string_view window_label,
                                  std::string_view webview_label) const {
  return any_matches(webviews, webview_label) || any_matches(windows, window_label);
}

GrantTable::GrantTable(bool has_own_permissions, GrantMap allowed, GrantMap denied,
                       std::map<ScopeId, Scope> command_scopes,
                       std::map<std::string, Scope> global_scopes)
    : has_own_permissions_(has_own_permissions),
      allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)) {}

bool GrantTable::is_denied(std::string_view key, const CallOrigin& origin) const {
  auto entry = denied_.find(key);
  if (entry == denied_.end()) return false;
  // A denial holds for its origin whatever window the call comes from.
  return std::any_of(entry->second.begin(), entry->second.end(),
                     [&origin](const CommandGrant& g) { return g.matches_origin(origin); });
}

std::optional<std::vector<const CommandGrant*>> GrantTable::resolve(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  if (is_denied(key, origin)) return std::nullopt;

  std::vector<const CommandGrant*> fitting;
  if (auto entry = allowed_.find(key); entry != allowed_.end()) {
    for (const CommandGrant& grant : entry->second) {
      if (grant.matches_origin(origin) && grant.matches_labels(window_label, webview_label)) {
        fitting.push_back(&grant);
      }
    }
  }
  if (!fitting.empty()) return fitting;

  // An application that defines no permissions of its own leaves its own commands open to its
  // embedded content; one that does (this client) holds them to the table like every other.
  if (!has_own_permissions_ && origin.is_embedded_content() &&
      !key.starts_with(kWindowShellCommandPrefix)) {
    return fitting;
  }
  return std::nullopt;
}

}  // namespace korvel::window_shell::acl
