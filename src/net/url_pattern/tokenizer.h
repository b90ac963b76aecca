#pragma once
// The URL Pattern tokenizer: splits a pattern string into the tokens both the constructor-string
// parser (lenient) and the pattern parser (strict) work on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::net::pattern_detail {

enum class TokenType {
  Open,    // "{"
  Close,   // "}"
  Regexp,  // "(...)"
  Name,    // ":name"
  Char,
  EscapedChar,    // "\x"
  OtherModifier,  // "?" or "+"
  Asterisk,       // "*"
  End,
  InvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // byte offset of the token in the input
  std::string value;
};

enum class TokenizePolicy { Strict, Lenient };

// Nothing when the policy is strict and the input has an error.
std::optional<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace korvel::net::pattern_detail
