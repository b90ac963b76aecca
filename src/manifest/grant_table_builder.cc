/*
 * Builds the grant table from the constant capability record. The update domain is checked,
 * spliced into each remote pattern text and compiled; the window and webview label patterns are
 * compiled alongside it. Every command key then gets the same grants, one per origin: the embedded
 * content first when the capability is local, then each remote pattern in record order. Each grant
 * carries all the compiled labels. A bad domain, a pattern that does not compile or a repeated key
 * throws std::runtime_error prefixed with "grant table: ".
 */
#include "manifest/grant_table_builder.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "manifest/acl_records.h"

namespace korvel::manifest {
namespace {

namespace acl = window_shell::acl;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("grant table: " + what);
}

bool is_label_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The domain is spliced into pattern texts, so anything a pattern would read as syntax ("*",
// ":", "/", upper case that a host never has) must be kept out.
void check_domain(std::string_view domain) {
  // For example, "", ".a", "a." and "a..b" fail here, and "Example.com" fails in the loop below on
  // its upper case.
  bool fine = !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
              domain.find("..") == std::string_view::npos;
  for (char c : domain) fine = fine && (c == '.' || is_label_char(c));
  if (!fine) fail("\"" + std::string(domain) + "\" is not a lower-case ASCII domain name");
}

std::string fill_in(std::string_view text, std::string_view domain) {
  std::string out(text);
  const std::string_view placeholder = acl_records::kUpdateDomainPlaceholder;
  for (auto at = out.find(placeholder); at != std::string::npos;
       at = out.find(placeholder, at + domain.size())) {
    out.replace(at, placeholder.size(), domain);
  }
  return out;
}

std::vector<net::LabelGlob> compile_labels(std::span<const std::string_view> texts) {
  std::vector<net::LabelGlob> globs;
  for (std::string_view text : texts) {
    auto glob = net::LabelGlob::compile(text);
    if (!glob) fail("label pattern \"" + std::string(text) + "\" does not compile");
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// Every key shares the same origins, so each pattern is compiled once and copied.
std::vector<acl::GrantOrigin> compile_origins(const acl_records::CapabilityRecord& capability,
                                              std::string_view domain) {
  std::vector<acl::GrantOrigin> origins;
  // The embedded content comes before every remote origin, so it is the first grant of each key.
  if (capability.local) origins.emplace_back(acl::EmbeddedContent{});
  for (std::string_view text : capability.remote) {
    std::string filled = fill_in(text, domain);
    auto pattern = net::RemotePattern::read(filled);
    if (!pattern) fail("remote pattern \"" + filled + "\" does not compile");
    origins.emplace_back(std::move(*pattern));
  }
  return origins;
}

}  // namespace

acl::GrantTable build_grant_table(std::string_view update_domain) {
  check_domain(update_domain);
  const acl_records::CapabilityRecord& capability = acl_records::capability();
  const std::vector<acl::GrantOrigin> origins = compile_origins(capability, update_domain);
  const std::vector<net::LabelGlob> windows = compile_labels(capability.windows);
  const std::vector<net::LabelGlob> webviews = compile_labels(capability.webviews);

  acl::GrantMap allowed;
  for (std::string_view key : capability.command_keys) {
    std::vector<acl::CommandGrant> grants;
    for (const acl::GrantOrigin& origin : origins) {
      // Each grant copies the origin and both label lists; its last member is left empty.
      grants.push_back({origin, windows, webviews, std::nullopt});
    }
    // A repeated command key would otherwise keep only its first grant list, so it is rejected.
    if (!allowed.emplace(std::string(key), std::move(grants)).second) {
      fail("key \"" + std::string(key) + "\" is listed twice");
    }
  }
  return acl::GrantTable(/*has_own_permissions=*/true, std::move(allowed), {}, {}, {});
}

}  // namespace korvel::manifest
