#pragma once
// The parsed form of one component's pattern: a list of parts, as the URL Pattern standard's
// pattern parser produces it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url_pattern.h"

namespace korvel::net::pattern_detail {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;  // the fixed text, or a regular expression's text
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // "/" for paths, "." for host names, else empty
  std::string prefix;     // "/" for paths, else empty
};

inline const PatternOptions kDefaultOptions{"", ""};
inline const PatternOptions kHostnameOptions{".", ""};
inline const PatternOptions kPathnameOptions{"/", "/"};

// Canonicalises fixed text of a component; nothing when the text cannot be part of that
// component.
using EncodingCallback = std::function<std::optional<std::string>(std::string_view)>;

// Parses a pattern string into parts; nothing on a syntax error (`error` says Invalid) or on a
// regular expression other than the two wildcards' (Unsupported).
std::optional<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                      const PatternOptions& options,
                                                      const EncodingCallback& encode,
                                                      UrlPatternError* error);

}  // namespace korvel::net::pattern_detail
