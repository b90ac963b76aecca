#pragma once
// Semantic Versioning 2.0.0 (https://semver.org): major.minor.patch[-pre-release][+build].

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::net {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty when absent
  std::string build_metadata;  // empty when absent

  static std::optional<SemVer> parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

}  // namespace korvel::net
