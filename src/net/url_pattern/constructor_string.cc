// The URL Pattern standard's constructor-string parser: splits "https://*.example.com/*" into
// its component pattern strings.

#include "net/url_pattern.h"
#include "net/url_pattern/canonicalize.h"
#include "net/url_pattern/component.h"
#include "net/url_pattern/tokenizer.h"

namespace korvel::net {

using pattern_detail::Token;
using pattern_detail::TokenType;

namespace {

// The declaration order matters: change_state compares states with <= to tell which components
// were passed over.
enum class ParseState {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// Init, Authority and Done collect no component text of their own.
std::optional<UrlPatternPart> part_of(ParseState state) {
  switch (state) {
    case ParseState::Protocol:
      return UrlPatternPart::Protocol;
    case ParseState::Username:
      return UrlPatternPart::Username;
    case ParseState::Password:
      return UrlPatternPart::Password;
    case ParseState::Hostname:
      return UrlPatternPart::Hostname;
    case ParseState::Port:
      return UrlPatternPart::Port;
    case ParseState::Pathname:
      return UrlPatternPart::Pathname;
    case ParseState::Search:
      return UrlPatternPart::Search;
    case ParseState::Hash:
      return UrlPatternPart::Hash;
    default:
      return std::nullopt;
  }
}

// Walks the tokens left to right, and step looks only for the delimiter that ends the current
// component. change_state moves forward, while a rewind returns to component_start_ to rescan in a
// new state. token_increment_ is how far run advances after each step; both transitions set it to
// 0, so the token they land on is examined next. result_ gathers each component's text from its
// start token up to its ending delimiter.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  std::optional<UrlPatternInit> run(UrlPatternError* error);

 private:
  // An index past the end returns the last token, so lookahead near the end needs no bounds check.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Only a one-byte token of these three types counts, so tokens of other types never act as
  // delimiters, even when their text is the same byte.
  bool is_non_special_pattern_char(std::size_t index, char value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_char(char value) const { return is_non_special_pattern_char(token_index_, value); }
  // A "?" of another token type also starts the search, unless it follows a name, regexp, close or
  // asterisk; there it is that part's modifier, as in "/:id?".
  bool is_search_prefix() const {
    if (is_char('?')) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp ||
             previous == TokenType::Close || previous == TokenType::Asterisk);
  }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, '/') &&
           is_non_special_pattern_char(token_index_ + 2, '/');
  }
  // Runs from the start token's offset up to, but not including, the current token.
  std::string make_component_string() const {
    std::size_t start = safe_token(component_start_).index;
    std::size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(ParseState state) {
    rewind();
    state_ = state;
  }
  void change_state(ParseState new_state, std::size_t skip);
  bool compute_protocol_matches_special_scheme(UrlPatternError* error);
  bool has(UrlPatternPart part) const { return result_[part].has_value(); }
  bool step(UrlPatternError* error);

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  // Token index where the current component begins; rewinds return here.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  // Depth of Open tokens not yet closed; while positive, delimiters are ignored.
  int group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  ParseState state_ = ParseState::Init;
};

void ConstructorStringParser::change_state(ParseState new_state, std::size_t skip) {
  if (std::optional<UrlPatternPart> part = part_of(state_)) {
    result_[*part] = make_component_string();
  }
  if (state_ != ParseState::Init && new_state != ParseState::Done) {
    auto before = [&](ParseState s) { return state_ <= s; };
    bool to_after_host = new_state == ParseState::Port || new_state == ParseState::Pathname ||
                         new_state == ParseState::Search || new_state == ParseState::Hash;
    // Skipping over a component implies it is empty.
    if (before(ParseState::Password) && to_after_host && !has(UrlPatternPart::Hostname)) {
      result_[UrlPatternPart::Hostname] = "";
    }
    bool to_query_or_fragment = new_state == ParseState::Search || new_state == ParseState::Hash;
    if (before(ParseState::Port) && to_query_or_fragment && !has(UrlPatternPart::Pathname)) {
      result_[UrlPatternPart::Pathname] = protocol_matches_special_scheme_ ? "/" : "";
    }
    if (before(ParseState::Pathname) && new_state == ParseState::Hash &&
        !has(UrlPatternPart::Search)) {
      result_[UrlPatternPart::Search] = "";
    }
  }
  state_ = new_state;
  // skip counts the delimiter tokens passed: 1 for ':', '@', '?' or '#'; 3 for "://"; and 0 for
  // '/', since that slash begins the pathname.
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

// The protocol text is compiled as a pattern, so "*" or "http*" counts as special when it matches
// any of the six scheme names. It returns false only when that pattern fails to compile, which
// ends the whole parse.
bool ConstructorStringParser::compute_protocol_matches_special_scheme(UrlPatternError* error) {
  std::string protocol = make_component_string();
  std::optional<CompiledComponent> component = CompiledComponent::compile(
      protocol, pattern_detail::kDefaultOptions,
      [](std::string_view v) { return pattern_detail::canonicalize_protocol(v); }, error);
  if (!component) return false;
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (component->matches(scheme)) protocol_matches_special_scheme_ = true;
  }
  return true;
}

bool ConstructorStringParser::step(UrlPatternError* error) {
  switch (state_) {
    case ParseState::Init:
      // Waits for the first ':' and rewinds, so the protocol is scanned again from its start in
      // the Protocol state.
      if (is_char(':')) rewind_and_set_state(ParseState::Protocol);
      break;
    case ParseState::Protocol:
      if (is_char(':')) {
        if (!compute_protocol_matches_special_scheme(error)) return false;
        ParseState next = ParseState::Pathname;
        std::size_t skip = 1;
        if (next_is_authority_slashes()) {
          next = ParseState::Authority;
          skip = 3;
        } else if (protocol_matches_special_scheme_) {
          next = ParseState::Authority;
        }
        change_state(next, skip);
      }
      break;
    case ParseState::Authority:
      // Scans ahead only to learn whether userinfo is present; both outcomes rewind to the start
      // of the authority.
      if (is_char('@')) {
        rewind_and_set_state(ParseState::Username);
      } else if (is_char('/') || is_search_prefix() || is_char('#')) {
        rewind_and_set_state(ParseState::Hostname);
      }
      break;
    case ParseState::Username:
      if (is_char(':')) {
        change_state(ParseState::Password, 1);
      } else if (is_char('@')) {
        change_state(ParseState::Hostname, 1);
      }
      break;
    case ParseState::Password:
      if (is_char('@')) change_state(ParseState::Hostname, 1);
      break;
    case ParseState::Hostname:
      // The bracket depth keeps a ':' inside an IPv6 literal such as "[::1]" from starting the
      // port.
      if (is_char('[')) {
        ++hostname_ipv6_bracket_depth_;
      } else if (is_char(']')) {
        --hostname_ipv6_bracket_depth_;
      } else if (is_char(':') && hostname_ipv6_bracket_depth_ == 0) {
        change_state(ParseState::Port, 1);
      } else if (is_char('/')) {
        change_state(ParseState::Pathname, 0);
      } else if (is_search_prefix()) {
        change_state(ParseState::Search, 1);
      } else if (is_char('#')) {
        change_state(ParseState::Hash, 1);
      }
      break;
    case ParseState::Port:
      if (is_char('/')) {
        change_state(ParseState::Pathname, 0);
      } else if (is_search_prefix()) {
        change_state(ParseState::Search, 1);
      } else if (is_char('#')) {
        change_state(ParseState::Hash, 1);
      }
      break;
    case ParseState::Pathname:
      if (is_search_prefix()) {
        change_state(ParseState::Search, 1);
      } else if (is_char('#')) {
        change_state(ParseState::Hash, 1);
      }
      break;
    case ParseState::Search:
      if (is_char('#')) change_state(ParseState::Hash, 1);
      break;
    case ParseState::Hash:
    case ParseState::Done:
      break;
  }
  return true;
}

std::optional<UrlPatternInit> ConstructorStringParser::run(UrlPatternError* error) {
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    const Token& token = tokens_[token_index_];
    if (token.type == TokenType::End) {
      if (state_ == ParseState::Init) {
        // No protocol: the whole text is a relative pattern.
        rewind();
        // Example: "/foo" has no ':', so at End the parser rewinds to the first token, switches to
        // Pathname and scans again; the second End then stores "/foo" through change_state(Done).
        if (is_char('#')) {
          change_state(ParseState::Hash, 1);
        } else if (is_search_prefix()) {
          change_state(ParseState::Search, 1);
        } else {
          change_state(ParseState::Pathname, 0);
        }
        // token_increment_ is 0 after change_state, so the index stays at the rewound position.
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == ParseState::Authority) {
        rewind_and_set_state(ParseState::Hostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(ParseState::Done, 0);
      break;
    }
    // Tokens between Open and Close are skipped, so delimiter bytes inside a group never split
    // components; nested groups are counted.
    if (token.type == TokenType::Open) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      // The Close that ends the outermost group falls through to step like any other token.
      if (token.type == TokenType::Close) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    // step fails only when the protocol pattern does not compile.
    if (!step(error)) return std::nullopt;
    token_index_ += token_increment_;
  }
  // "If parser's result contains "hostname" and not "port", set result["port"] to "".
  if (has(UrlPatternPart::Hostname) && !has(UrlPatternPart::Port)) {
    result_[UrlPatternPart::Port] = "";
  }
  return std::move(result_);
}

}  // namespace

// Tokenizes leniently. A tokenizer failure is reported as Invalid, and later failures report
// through the same error pointer.
std::optional<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view text,
                                                                   UrlPatternError* error) {
  std::optional<std::vector<Token>> tokens =
      pattern_detail::tokenize(text, pattern_detail::TokenizePolicy::Lenient);
  if (!tokens) {
    if (error != nullptr) *error = UrlPatternError::Invalid;
    return std::nullopt;
  }
  return ConstructorStringParser(text, std::move(*tokens)).run(error);
}

}  // namespace korvel::net
