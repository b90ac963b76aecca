#pragma once
// The grant table: for each command key a page may send, the ways it may run. It is resolved from
// the capability when the client is built, compiled once, and consulted before every bridge call.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/label_glob.h"
#include "net/url_pattern.h"
#include "window_shell/acl/call_origin.h"

namespace korvel::window_shell::acl {

// The grant's page must be the application's embedded content.
struct EmbeddedContent {};

using GrantOrigin = std::variant<EmbeddedContent, net::RemotePattern>;
using ScopeId = std::uint64_t;

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// One allowed way to run one command.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<net::LabelGlob> windows;
  std::vector<net::LabelGlob> webviews;
  std::optional<ScopeId> scope;  // into GrantTable::command_scopes

  bool matches_origin(const CallOrigin& call) const;
  // Either label list may admit the call.
  bool matches_labels(std::string_view window_label, std::string_view webview_label) const;
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

class GrantTable {
 public:
  // An empty table that refuses every call.
  GrantTable() = default;
  GrantTable(bool has_own_permissions, GrantMap allowed, GrantMap denied,
             std::map<ScopeId, Scope> command_scopes, std::map<std::string, Scope> global_scopes);

  // The grants that fit the call, in table order, or nothing when the call is refused. Keys are
  // compared byte for byte; the call's arguments play no part. The pointers stay valid as long as
  // the table does.
  std::optional<std::vector<const CommandGrant*>> resolve(std::string_view key,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const CallOrigin& origin) const;

  bool has_own_permissions() const { return has_own_permissions_; }
  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }
  const std::map<ScopeId, Scope>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, Scope>& global_scopes() const { return global_scopes_; }

 private:
  bool is_denied(std::string_view key, const CallOrigin& origin) const;

  bool has_own_permissions_ = true;
  GrantMap allowed_;
  GrantMap denied_;
  std::map<ScopeId, Scope> command_scopes_;
  std::map<std::string, Scope> global_scopes_;
};

}  // namespace korvel::window_shell::acl
