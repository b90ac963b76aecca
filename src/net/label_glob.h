#pragma once
// Window and web-view label patterns: shell-style wildcards matched against a whole label.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::net {

// Shell-style: "*" any run, "?" one character, [...] classes ([!..] / [^..] negation, ranges),
// whole label, case-sensitive. Characters are bytes: labels are ASCII identifiers.
class LabelGlob {
 public:
  static std::optional<LabelGlob> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& pattern() const { return pattern_; }

 private:
  explicit LabelGlob(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;  // checked by compile: every "[" has its closing "]"
};

}  // namespace korvel::net
