// The URL Pattern standard's pattern parser ("parse a pattern string").

#include <algorithm>

#include "net/url_pattern/part.h"
#include "net/url_pattern/tokenizer.h"

namespace korvel::net::pattern_detail {
namespace {

// Puts a backslash before each regular-expression metacharacter so the text matches itself inside
// a regular expression: the path delimiter "/" becomes "\/", the host delimiter "." becomes "\.".
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// Walks the strict token list once, left to right, building parts. Fixed text piles up in
// pending_fixed_value_ and is flushed as one encoded FixedText part just before the next non-fixed
// part, or at End.
class PatternParser {
 public:
  // segment_wildcard_regexp_ is the text a ":name" without an explicit regexp stands for:
  // "[^\/]+?" for paths, or "[^]+?" when the delimiter is empty. An explicit "(...)" whose text
  // equals it is classified the same way.
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_("[^" + escape_regexp_string(options.delimiter) + "]+?") {}

  std::optional<std::vector<Part>> run(UrlPatternError* error);

 private:
  // Reads tokens_[index_] without a bound check. This relies on End closing the list, and no loop
  // here consumes End except the final check in run. Returned pointers stay valid because tokens_
  // is never modified after construction.
  const Token* try_consume(TokenType type) {
    const Token& token = tokens_[index_];
    if (token.type != type) return nullptr;
    ++index_;
    return &token;
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token ? token : try_consume(TokenType::Asterisk);
  }
  // An asterisk is a full wildcard only when no name precedes it. After ":id" it is left for
  // try_consume_modifier, so ":id*" is a segment wildcard with ZeroOrMore.
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* token = try_consume(TokenType::Regexp);
    if (name == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  // Concatenates consecutive plain and escaped characters, as found inside "{...}" around the name
  // or regexp. Escaped characters arrive from the tokenizer already without their backslash.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) return result;
      result += token->value;
    }
  }
  bool maybe_add_part_from_pending_fixed_value();
  bool add_part(std::string prefix, const Token* name, const Token* regexp_or_wildcard,
                std::string suffix, const Token* modifier);
  bool fail(UrlPatternError kind) {
    error_ = kind;
    return false;
  }

  std::vector<Token> tokens_;
  // options_ and encode_ are references, so the parser must not outlive the arguments it was built
  // from.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_regexp_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  // Unnamed wildcards and groups get the names "0", "1", ... in order of appearance.
  int next_numeric_name_ = 0;
  // Reported by run when it fails without fail having set a more specific kind, such as a missing
  // "}" or a stray token.
  UrlPatternError error_ = UrlPatternError::Invalid;
};

// Turns the buffered text into one FixedText part after canonicalising it with encode_. An empty
// buffer adds nothing, and text the component rejects fails with Invalid.
bool PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return true;
  std::optional<std::string> encoded = encode_(pending_fixed_value_);
  pending_fixed_value_.clear();
  if (!encoded) return fail(UrlPatternError::Invalid);
  parts_.push_back({PartType::FixedText, std::move(*encoded), PartModifier::None, {}, {}, {}});
  return true;
}

bool PatternParser::add_part(std::string prefix, const Token* name, const Token* regexp_or_wildcard,
                             std::string suffix, const Token* modifier_token) {
  PartModifier modifier = PartModifier::None;
  if (modifier_token != nullptr) {
    // "?" maps to Optional and "*" to ZeroOrMore. Any other modifier token, which the tokenizer
    // makes only from "+", maps to OneOrMore.
    modifier = modifier_token->value == "?"   ? PartModifier::Optional
               : modifier_token->value == "*" ? PartModifier::ZeroOrMore
                                              : PartModifier::OneOrMore;
  }
  // A group holding only text and no modifier, such as "{abc}", is plain fixed text and merges
  // into the pending buffer.
  if (name == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::None) {
    pending_fixed_value_ += prefix;
    return true;
  }
  if (!maybe_add_part_from_pending_fixed_value()) return false;
  // A text-only group with a modifier, such as "{abc}?", becomes its own FixedText part carrying
  // the modifier. "{}?" has nothing to repeat and is dropped.
  if (name == nullptr && regexp_or_wildcard == nullptr) {
    if (prefix.empty()) return true;
    std::optional<std::string> encoded = encode_(prefix);
    if (!encoded) return fail(UrlPatternError::Invalid);
    parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
    return true;
  }
  std::string regexp_value;
  if (regexp_or_wildcard == nullptr) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
    regexp_value = ".*";
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  // Comparing the text means "(.*)" becomes a FullWildcard, and in a path "([^\/]+?)" becomes a
  // SegmentWildcard. The text is cleared because the type alone describes these.
  PartType type = PartType::Regexp;
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == ".*") {
    type = PartType::FullWildcard;
    regexp_value.clear();
  }
  // Arbitrary regular expressions would need a regular-expression engine; the matcher keeps to
  // what it can run in linear time.
  if (type == PartType::Regexp) return fail(UrlPatternError::Unsupported);
  std::string part_name;
  if (name != nullptr) {
    part_name = name->value;
  } else {
    part_name = std::to_string(next_numeric_name_++);
  }
  // Names must be unique across the whole component, so ":a/:a" fails with Invalid.
  bool duplicate = std::any_of(parts_.begin(), parts_.end(),
                               [&](const Part& part) { return part.name == part_name; });
  if (duplicate) return fail(UrlPatternError::Invalid);
  // The prefix and suffix are canonicalised with the same callback as fixed text, even when they
  // are empty.
  std::optional<std::string> encoded_prefix = encode_(prefix);
  std::optional<std::string> encoded_suffix = encode_(suffix);
  if (!encoded_prefix || !encoded_suffix) return fail(UrlPatternError::Invalid);
  parts_.push_back({type, std::move(regexp_value), modifier, std::move(part_name),
                    std::move(*encoded_prefix), std::move(*encoded_suffix)});
  return true;
}

std::optional<std::vector<Part>> PatternParser::run(UrlPatternError* error) {
  // Copies error_ out on every failure path, including paths that never called fail and so report
  // the default Invalid.
  auto failed = [&]() -> std::optional<std::vector<Part>> {
    if (error != nullptr) *error = error_;
    return std::nullopt;
  };
  // Each pass consumes one construct: a name or regexp with at most one character before it, a
  // plain or escaped character, a "{...}" group, or End. Any other token, such as a stray modifier
  // or "}", fails.
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::Char);
    const Token* name = try_consume(TokenType::Name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name);
    if (name != nullptr || regexp_or_wildcard != nullptr) {
      // Only a character equal to the options' prefix ("/" for paths) attaches to the part, so
      // "/:id?" makes the "/" optional too. In "x:id", the "x" joins the fixed text instead.
      std::string prefix = char_token ? char_token->value : std::string();
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (!maybe_add_part_from_pending_fixed_value()) return failed();
      const Token* modifier = try_consume_modifier();
      if (!add_part(prefix, name, regexp_or_wildcard, "", modifier)) return failed();
      continue;
    }
    const Token* fixed = char_token ? char_token : try_consume(TokenType::EscapedChar);
    if (fixed != nullptr) {
      pending_fixed_value_ += fixed->value;
      continue;
    }
    // A group is text, an optional name, an optional regexp or asterisk, text, then a required
    // "}". "{a:b:c}" fails because ":c" is a Name where "}" is required.
    if (try_consume(TokenType::Open) != nullptr) {
      std::string prefix = consume_text();
      const Token* group_name = try_consume(TokenType::Name);
      const Token* group_regexp = try_consume_regexp_or_wildcard(group_name);
      std::string suffix = consume_text();
      if (try_consume(TokenType::Close) == nullptr) return failed();
      const Token* modifier = try_consume_modifier();
      if (!add_part(prefix, group_name, group_regexp, suffix, modifier)) return failed();
      continue;
    }
    // Flushes pending text before End so trailing fixed text such as "/a/b" still becomes a part.
    if (!maybe_add_part_from_pending_fixed_value()) return failed();
    if (try_consume(TokenType::End) == nullptr) return failed();
  }
  return std::move(parts_);
}

}  // namespace

std::optional<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                      const PatternOptions& options,
                                                      const EncodingCallback& encode,
                                                      UrlPatternError* error) {
  // Strict tokenizing makes any tokenizer error an Invalid result before parsing starts.
  std::optional<std::vector<Token>> tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) {
    if (error != nullptr) *error = UrlPatternError::Invalid;
    return std::nullopt;
  }
  return PatternParser(std::move(*tokens), options, encode).run(error);
}

}  // namespace korvel::net::pattern_detail
