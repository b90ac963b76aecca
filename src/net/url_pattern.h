#pragma once
// URL patterns: the grant table decides which remote pages may call the shell by testing their
// parsed address against compiled patterns. The matcher is our own automaton, linear in the
// address length, so a page-controlled address cannot trigger backtracking blow-ups.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/url.h"

namespace korvel::net {

// The eight parts of a URL pattern, in the standard's order.
enum class UrlPatternPart { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t kUrlPatternPartCount = 8;

// A pattern's or an input's parts as given (the standard's URLPatternInit); nullopt = not given.
struct UrlPatternInit {
  std::array<std::optional<std::string>, kUrlPatternPartCount> parts;
  std::optional<std::string> base_url;

  std::optional<std::string>& operator[](UrlPatternPart p) { return parts[std::size_t(p)]; }
  const std::optional<std::string>& operator[](UrlPatternPart p) const {
    return parts[std::size_t(p)];
  }
};

class CompiledComponent;  // one part's matcher (src/net/url_pattern/component.h)

// Why a pattern could not be compiled: a syntax error, or a feature this matcher leaves out
// (regular-expression groups), which callers may count apart from errors.
enum class UrlPatternError { Invalid, Unsupported };

// A compiled URL Pattern; parts not given match anything.
class UrlPattern {
 public:
  struct Compiled;

  // From a dictionary of parts.
  static std::optional<UrlPattern> compile(const UrlPatternInit& init,
                                           UrlPatternError* error = nullptr);
  // From a constructor string such as "https://*.example.com/*", optionally against a base URL.
  static std::optional<UrlPattern> compile(std::string_view text,
                                           const std::string* base_url = nullptr,
                                           UrlPatternError* error = nullptr);
  // Parses a constructor string into its parts without compiling them.
  static std::optional<UrlPatternInit> parse_constructor_string(std::string_view text,
                                                                UrlPatternError* error = nullptr);

  bool test(const Url& url) const;
  // Tests a dictionary input; nullopt when the input itself is not valid.
  std::optional<bool> test(const UrlPatternInit& input) const;
  // The canonical pattern text of one part, e.g. "*" or "/foo/:id".
  const std::string& part_pattern(UrlPatternPart part) const;

  UrlPattern(const UrlPattern&);
  UrlPattern& operator=(const UrlPattern&);
  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  explicit UrlPattern(std::unique_ptr<Compiled> compiled);
  bool test_parts(const std::array<std::string, kUrlPatternPartCount>& values) const;
  std::unique_ptr<Compiled> compiled_;
};

// The grant table's remote pattern: reads a constructor string with these rules, compiles once:
//  1. parse as a URL Pattern constructor string into its parts;
//  2. a hostname given without a port -> port part "" (matches only an address without its own
//  port);
//  3. a missing or empty search -> "*"; the same for hash;
//  4. a missing, empty or "/" pathname -> "*";
//  5. compile; parts still missing (username, password) match anything.
class RemotePattern {
 public:
  static std::optional<RemotePattern> read(std::string_view text);
  bool test(const Url& address) const;  // every part must match
  const std::string& text() const { return text_; }

 private:
  RemotePattern(std::string text, UrlPattern pattern);
  std::string text_;
  UrlPattern pattern_;
};

}  // namespace korvel::net
