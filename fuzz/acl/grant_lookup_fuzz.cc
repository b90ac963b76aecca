// Feeds arbitrary calls to the client's grant table and checks every grant against a plain
// restatement of who may call: window "main", and either the embedded content or an https page
// of the domain or a host ending in "." and the domain (the wildcard before the dot matches any
// run, the empty one too), on the default port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "manifest/command_authority.h"
#include "window_shell/url_schemes.h"

namespace {

namespace acl = korvel::window_shell::acl;

constexpr std::string_view kDomain = "korvel.example";

const acl::CommandAuthority& authority() {
  static const acl::CommandAuthority built = korvel::manifest::build_command_authority(kDomain);
  return built;
}

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_platform_page(const korvel::net::Url& address) {
  std::string host = address.hostname();
  bool on_domain = host == kDomain || (host.size() > kDomain.size() && host.ends_with(kDomain) &&
                                       host[host.size() - kDomain.size() - 1] == '.');
  return address.scheme() == "https" && address.port().empty() && on_domain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string key = input.ConsumeRandomLengthString(64);
  std::string window = input.ConsumeRandomLengthString(16);
  std::string webview = input.ConsumeRandomLengthString(16);
  std::string origin_text = input.ConsumeRemainingBytesAsString();

  acl::CallOrigin origin = acl::classify_call_origin(origin_text);
  auto grants = authority().grants.resolve(key, window, webview, origin);
  check(acl::refusal_text(key) == "Command " + key + " not allowed by ACL");
  if (!grants) return 0;

  check(!grants->empty());
  check(window == "main");
  check(authority().grants.allowed().contains(key));
  if (origin.is_embedded_content()) {
    auto address = korvel::net::Url::parse(origin_text);
    check(address && address->scheme() == korvel::window_shell::kContentScheme);
  } else {
    check(origin.address && is_platform_page(*origin.address));
  }
  return 0;
}
