// Feeds arbitrary bytes to the URL parser, URL patterns and label globs. Besides the sanitizers'
// checks it asserts that a serialisation reads back unchanged: the update check and the HTTP
// client rely on the parser agreeing with itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/label_glob.h"
#include "net/update_host.h"
#include "net/url.h"
#include "net/url_pattern.h"

namespace {

void check_round_trip(const korvel::net::Url& url) {
  std::optional<korvel::net::Url> again = korvel::net::Url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "serialisation does not round-trip: %s -> %s\n", url.href().c_str(),
                 again ? again->href().c_str() : "(failure)");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel::net;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  static const std::optional<Url> kBase = Url::parse("https://user@korvel.example:8443/a/b?c#d");
  std::optional<Url> url = Url::parse(input);
  if (url) check_round_trip(*url);
  std::optional<Url> relative = Url::parse(input, &*kBase);
  if (relative) check_round_trip(*relative);
  checked_update_address(input, "korvel.example");

  // The same bytes as a pattern, tested on the parsed address and a fixed one.
  if (std::optional<UrlPattern> pattern = UrlPattern::compile(input)) {
    pattern->test(*kBase);
    if (url) pattern->test(*url);
  }
  if (std::optional<RemotePattern> remote = RemotePattern::read(input)) {
    remote->test(*kBase);
  }
  if (std::optional<LabelGlob> glob = LabelGlob::compile(input)) {
    glob->matches("main");
    glob->matches(input);
  }
  return 0;
}
