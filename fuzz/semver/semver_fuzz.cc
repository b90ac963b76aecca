// Feeds arbitrary text to the SemVer reader and checks it against the grammar's published regular
// expression: a version is read exactly when the expression matches and its three numbers fit in
// 64 bits, and what is read prints back as the text it came from.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "net/semver.h"

namespace {

// The grammar of semver.org, groups 1-3 the numbers.
const std::regex& grammar() {
  static const std::regex expression(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
      R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
      R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)");
  return expression;
}

bool fits_in_64_bits(const std::ssub_match& number) {
  std::uint64_t value = 0;
  const char* begin = &*number.first;
  const char* end = begin + number.length();
  return std::from_chars(begin, end, value).ec == std::errc{};
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Longer texts add nothing to the grammar and slow the regular expression down.
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<korvel::net::SemVer> version = korvel::net::SemVer::parse(text);

  std::smatch match;
  // std::regex treats "$" as end of input only; a text with a NUL or newline cannot match anyway.
  const bool grammatical = std::regex_match(text, match, grammar());
  const bool expected = grammatical && fits_in_64_bits(match[1]) && fits_in_64_bits(match[2]) &&
                        fits_in_64_bits(match[3]);
  if (expected != version.has_value()) {
    fail(expected ? "a valid version was refused" : "an invalid version was read", text);
  }
  if (!version) return 0;
  if (version->to_string() != text) fail("the version does not print back as read", text);
  if (korvel::net::SemVer::parse(version->to_string()) != version)
    fail("reading again differs", text);
  return 0;
}
