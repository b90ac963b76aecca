/*
 * Parses a version by peeling it from the right: build metadata after the first "+", then
 * pre-release after the first "-" of what remains, then exactly three dot-separated numbers;
 * to_string joins the parts back.
 */
#include "net/semver.h"

#include <limits>

namespace korvel::net {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_identifier_char(char c) { return is_digit(c) || is_alpha(c) || c == '-'; }

// <numeric identifier>: "0", or a positive digit followed by digits; no leading zeros.
std::optional<std::uint64_t> parse_numeric(std::string_view text) {
  // "0" passes and "01" fails; the empty text from "1..2" also fails here.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects values past 2^64 - 1: for "18446744073709551616", value 1844674407370955161 exceeds
    // (max - 6) / 10 at the last digit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty. Pre-release identifiers that are all
// digits must not have leading zeros; build identifiers may.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      all_digits = all_digits && is_digit(c);
    }
    // Pre-release "01" fails, while build "001" passes because build passes false.
    if (numeric_without_leading_zero && all_digits && part.size() > 1 && part[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // "+" is cut first so a "-" inside build metadata, as in "1.0.0+build-7", never starts a
  // pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build_metadata = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first dash splits: "1.0.0-rc-1" gives pre-release "rc-1".
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    const std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    version.pre_release = std::string(pre);
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = parse_numeric(text.substr(0, first));
  const auto minor = parse_numeric(text.substr(first + 1, second - first - 1));
  const auto patch = parse_numeric(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Empty means absent, and parse never stores an empty part: "1.0.0-" fails in valid_identifiers.
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

}  // namespace korvel::net
