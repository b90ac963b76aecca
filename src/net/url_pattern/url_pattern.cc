// Creating a URL pattern from a dictionary or a constructor string, and testing URLs against it.

#include "net/url_pattern.h"

#include <array>

#include "net/url_pattern/canonicalize.h"
#include "net/url_pattern/component.h"

namespace korvel::net {

using pattern_detail::EncodingCallback;
using pattern_detail::PatternOptions;
using Part = UrlPatternPart;

// Components sit in kParts order, which part_pattern and test(init) also reach by casting
// UrlPatternPart to an index.
struct UrlPattern::Compiled {
  std::array<CompiledComponent, kUrlPatternPartCount> components;
};

namespace {

// Pattern inputs stay pattern syntax and are not canonicalised here. Url inputs are concrete
// values that are canonicalised, with every missing part set to empty.
enum class InitType { Pattern, Url };

constexpr std::array<Part, kUrlPatternPartCount> kParts{
    Part::Protocol, Part::Username, Part::Password, Part::Hostname,
    Part::Port,     Part::Pathname, Part::Search,   Part::Hash};

// "escape a pattern string": base URL values become literal text of a pattern.
std::string escape_pattern_string(std::string_view input) {
  // Escapes each character that has pattern meaning, so a base URL value "a+b" becomes the literal
  // pattern "a\+b".
  std::string result;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

std::string process_base_url_string(std::string_view input, InitType type) {
  return type == InitType::Pattern ? escape_pattern_string(input) : std::string(input);
}

// A pattern path also counts as absolute when it starts with an escaped slash "\/" or with "{/".
// URL inputs count only a leading '/'.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url || input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string url_path(const Url& url) { return url.pathname(); }

// "process a URLPatternInit": fills in from the base URL and, for URL inputs, canonicalises.
std::optional<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::Url) {
    // URL inputs start with every part empty, so test(init) always gets all eight values. Patterns
    // leave parts absent, and compile then turns them into "*".
    for (Part p : kParts) result[p] = "";
  }
  // True when the caller set any listed part, even to an empty string.
  auto given = [&](std::initializer_list<Part> parts) {
    for (Part p : parts) {
      if (init[p]) return true;
    }
    return false;
  };
  std::optional<Url> base;
  if (init.base_url) {
    base = Url::parse(*init.base_url);
    if (!base) return std::nullopt;
    // A base URL part is inherited only when none of the parts before it in URL order was given.
    // With a hostname given, the protocol still comes from the base, but port, path, search and
    // hash do not.
    if (!init[Part::Protocol]) {
      result[Part::Protocol] = process_base_url_string(base->scheme(), type);
    }
    // Username and password are inherited only into URL inputs, never into patterns.
    if (type != InitType::Pattern &&
        !given({Part::Protocol, Part::Hostname, Part::Port, Part::Username})) {
      result[Part::Username] = process_base_url_string(base->username(), type);
    }
    if (type != InitType::Pattern &&
        !given({Part::Protocol, Part::Hostname, Part::Port, Part::Username, Part::Password})) {
      result[Part::Password] = process_base_url_string(base->password(), type);
    }
    if (!given({Part::Protocol, Part::Hostname})) {
      result[Part::Hostname] = process_base_url_string(base->hostname(), type);
    }
    if (!given({Part::Protocol, Part::Hostname, Part::Port})) {
      result[Part::Port] = process_base_url_string(base->port(), type);
    }
    if (!given({Part::Protocol, Part::Hostname, Part::Port, Part::Pathname})) {
      result[Part::Pathname] = process_base_url_string(url_path(*base), type);
    }
    if (!given({Part::Protocol, Part::Hostname, Part::Port, Part::Pathname, Part::Search})) {
      // The base's search and hash carry a leading '?' or '#', which is dropped: "?a=1" becomes
      // "a=1".
      std::string search = base->search();
      result[Part::Search] = process_base_url_string(search.empty() ? "" : search.substr(1), type);
    }
    if (!given({Part::Protocol, Part::Hostname, Part::Port, Part::Pathname, Part::Search,
                Part::Hash})) {
      std::string hash = base->hash();
      result[Part::Hash] = process_base_url_string(hash.empty() ? "" : hash.substr(1), type);
    }
  }
  // Copies one given part into result after stripping a trailing ':' from the protocol and a
  // leading '?' or '#' from search and hash. Patterns are stored as given. URL values go through
  // canonicalize, and a rejection makes process_init fail.
  auto canonical = [&](Part p, auto canonicalize) -> bool {
    if (!init[p]) return true;
    std::string value = *init[p];
    if (p == Part::Protocol && !value.empty() && value.back() == ':') value.pop_back();
    if (p == Part::Search && !value.empty() && value.front() == '?') value.erase(0, 1);
    if (p == Part::Hash && !value.empty() && value.front() == '#') value.erase(0, 1);
    if (type == InitType::Pattern) {
      result[p] = value;
      return true;
    }
    std::optional<std::string> out = canonicalize(value);
    if (!out) return false;
    result[p] = std::move(*out);
    return true;
  };
  namespace pd = pattern_detail;
  if (!canonical(Part::Protocol, pd::canonicalize_protocol)) return std::nullopt;
  if (!canonical(Part::Username, pd::canonicalize_username)) return std::nullopt;
  if (!canonical(Part::Password, pd::canonicalize_password)) return std::nullopt;
  // Hostname and port are canonicalised against this protocol, which may come from the base, so
  // the protocol must be processed before them.
  std::string protocol = result[Part::Protocol].value_or("");
  if (!canonical(Part::Hostname,
                 [&](std::string_view v) { return pd::canonicalize_hostname(v, protocol); })) {
    return std::nullopt;
  }
  if (!canonical(Part::Port,
                 [&](std::string_view v) { return pd::canonicalize_port(v, protocol); })) {
    return std::nullopt;
  }
  if (init[Part::Pathname]) {
    std::string pathname = *init[Part::Pathname];
    // A relative path is resolved against the base URL's directory.
    if (base && !base->pathname().empty() && base->pathname()[0] == '/' &&
        !is_absolute_pathname(pathname, type)) {
      // Resolves a relative path, e.g. base path "/a/b" with "c": the last '/' is at 2, giving
      // "/a/c". For patterns the base path is escaped first so its characters stay literal.
      std::string base_path = process_base_url_string(url_path(*base), type);
      std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (type == InitType::Pattern) {
      result[Part::Pathname] = pathname;
    } else {
      // An empty or special protocol uses the hierarchical path rules; any other protocol uses the
      // opaque-path rules.
      bool special = protocol.empty() || pd::is_special_scheme_name(protocol);
      std::optional<std::string> out = special ? pd::canonicalize_pathname(pathname)
                                               : pd::canonicalize_opaque_pathname(pathname);
      if (!out) return std::nullopt;
      result[Part::Pathname] = std::move(*out);
    }
  }
  if (!canonical(Part::Search, pd::canonicalize_search)) return std::nullopt;
  if (!canonical(Part::Hash, pd::canonicalize_hash)) return std::nullopt;
  return result;
}

// Detects an IPv6 literal at the start of a host pattern, either bare or after "{" or an escaping
// backslash, e.g. "[::1]" or "\[::1]".
bool is_ipv6_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

}  // namespace

UrlPattern::UrlPattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
// Copies are deep, so each UrlPattern owns its own Compiled.
UrlPattern::UrlPattern(const UrlPattern& other)
    : compiled_(std::make_unique<Compiled>(*other.compiled_)) {}
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  if (this != &other) compiled_ = std::make_unique<Compiled>(*other.compiled_);
  return *this;
}
// Moves hand over the pointer, so a moved-from pattern holds no Compiled and must not be tested or
// copied.
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

std::optional<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, UrlPatternError* error) {
  auto invalid = [&]() -> std::optional<UrlPattern> {
    if (error != nullptr) *error = UrlPatternError::Invalid;
    return std::nullopt;
  };
  std::optional<UrlPatternInit> processed = process_init(init, InitType::Pattern);
  if (!processed) return invalid();
  // Every part still absent after processing becomes "*" and matches any value.
  for (Part p : kParts) {
    if (!(*processed)[p]) (*processed)[p] = "*";
  }
  std::string protocol = *(*processed)[Part::Protocol];
  // A special scheme's default port written out is the same as no port.
  std::optional<std::uint16_t> default_port = pattern_detail::default_port_of(protocol);
  // When default_port_of gives a port for the protocol pattern text and the port pattern is
  // exactly that number in decimal, the port pattern becomes empty, so it matches a URL that omits
  // the port.
  if (default_port && *(*processed)[Part::Port] == std::to_string(*default_port)) {
    (*processed)[Part::Port] = "";
  }

  namespace pd = pattern_detail;
  auto compile_part = [&](Part p, const PatternOptions& options,
                          EncodingCallback encode) -> std::optional<CompiledComponent> {
    return CompiledComponent::compile(*(*processed)[p], options, encode, error);
  };
  auto part = [](auto f) { return EncodingCallback(f); };
  std::array<std::optional<CompiledComponent>, kUrlPatternPartCount> components;
  // The protocol is compiled first and alone, because it decides which rules the later parts use.
  // A failure here ends compile at once.
  components[0] =
      compile_part(Part::Protocol, pd::kDefaultOptions, part(pd::canonicalize_protocol));
  if (!components[0]) return std::nullopt;
  // The path's options and encoding follow from whether the protocol pattern admits a special
  // scheme.
  bool special = false;
  // special is set when the protocol pattern matches any of these six schemes. For example, "*" or
  // "http{s}?" sets it.
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (components[0]->matches(scheme)) special = true;
  }
  components[1] =
      compile_part(Part::Username, pd::kDefaultOptions, part(pd::canonicalize_username));
  components[2] =
      compile_part(Part::Password, pd::kDefaultOptions, part(pd::canonicalize_password));
  // A special-scheme pattern's hostname text is canonicalised as an https host. Otherwise the raw
  // protocol pattern text is passed.
  std::string hostname_protocol = special ? "https" : protocol;
  if (is_ipv6_pattern(*(*processed)[Part::Hostname])) {
    components[3] =
        compile_part(Part::Hostname, pd::kHostnameOptions, part(pd::canonicalize_ipv6_hostname));
  } else {
    components[3] = compile_part(Part::Hostname, pd::kHostnameOptions, [&](std::string_view v) {
      return pd::canonicalize_hostname(v, hostname_protocol);
    });
  }
  // Fixed text of a port pattern keeps the default port: "80{20}?" is not "{20}?". Only a whole
  // port pattern equal to the default port was dropped above.
  components[4] = compile_part(Part::Port, pd::kDefaultOptions,
                               [](std::string_view v) { return pd::canonicalize_port(v, ""); });
  // Special schemes split paths on "/" with "/" as the part prefix. Others treat the path as one
  // run with no delimiter.
  if (special) {
    components[5] =
        compile_part(Part::Pathname, pd::kPathnameOptions, part(pd::canonicalize_pathname));
  } else {
    components[5] =
        compile_part(Part::Pathname, pd::kDefaultOptions, part(pd::canonicalize_opaque_pathname));
  }
  components[6] = compile_part(Part::Search, pd::kDefaultOptions, part(pd::canonicalize_search));
  components[7] = compile_part(Part::Hash, pd::kDefaultOptions, part(pd::canonicalize_hash));

  auto compiled = std::make_unique<Compiled>();
  // All components after the protocol are compiled before any failure is checked, and the first
  // missing one makes compile return nothing.
  for (std::size_t i = 0; i < kUrlPatternPartCount; ++i) {
    if (!components[i]) return std::nullopt;
    compiled->components[i] = std::move(*components[i]);
  }
  return UrlPattern(std::move(compiled));
}

std::optional<UrlPattern> UrlPattern::compile(std::string_view text, const std::string* base_url,
                                              UrlPatternError* error) {
  std::optional<UrlPatternInit> init = parse_constructor_string(text, error);
  if (!init) return std::nullopt;
  // A pattern without a protocol is relative and needs a base URL.
  if (base_url == nullptr && !(*init)[Part::Protocol]) {
    if (error != nullptr) *error = UrlPatternError::Invalid;
    return std::nullopt;
  }
  // With a base URL, process_init fills in the parts the string leaves out, following its
  // URL-order inheritance rules.
  if (base_url != nullptr) init->base_url = *base_url;
  return compile(*init, error);
}

// Every one of the eight components must match its value, and checking stops at the first
// mismatch.
bool UrlPattern::test_parts(const std::array<std::string, kUrlPatternPartCount>& values) const {
  for (std::size_t i = 0; i < kUrlPatternPartCount; ++i) {
    if (!compiled_->components[i].matches(values[i])) return false;
  }
  return true;
}

// Values are read from the parsed URL as they are, with no further canonicalisation.
bool UrlPattern::test(const Url& url) const {
  std::string search = url.search();
  std::string hash = url.hash();
  // The URL's query and fragment without their "?" and "#" (empty and absent are alike here).
  return test_parts({std::string(url.scheme()), url.username(), url.password(), url.hostname(),
                     url.port(), url.pathname(), search.empty() ? "" : search.substr(1),
                     hash.empty() ? "" : hash.substr(1)});
}

// Returns no value when the input cannot be processed, such as an unparsable base URL or a value
// canonicalisation rejects. It returns false only for a real mismatch.
std::optional<bool> UrlPattern::test(const UrlPatternInit& input) const {
  std::optional<UrlPatternInit> processed = process_init(input, InitType::Url);
  if (!processed) return std::nullopt;
  std::array<std::string, kUrlPatternPartCount> values;
  for (std::size_t i = 0; i < kUrlPatternPartCount; ++i) {
    values[i] = processed->parts[i].value_or("");
  }
  return test_parts(values);
}

// Returns the component's pattern text as CompiledComponent stores it.
const std::string& UrlPattern::part_pattern(UrlPatternPart part) const {
  return compiled_->components[static_cast<std::size_t>(part)].pattern();
}

}  // namespace korvel::net
