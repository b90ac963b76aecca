/*
 * Scans a pattern string and emits typed tokens, each holding the byte offset where it starts,
 * followed by an End token at the input's length. ':' starts a name read by Unicode identifier
 * rules, and '(' starts a regular expression read up to its balanced ')'. Under the strict policy
 * the first error aborts the scan. Under the lenient one the offending character becomes an
 * InvalidChar token and scanning resumes right after it.
 */
#include "net/url_pattern/tokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace korvel::net::pattern_detail {
namespace {

bool is_ascii(unsigned char c) { return c < 0x80; }

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::optional<std::vector<Token>> run();

 private:
  // The code point at `at` and its length in bytes.
  UChar32 code_point(std::size_t at, std::size_t* length) const {
    // U8_NEXT advances i past one code point, at least one byte even for ill-formed input, and
    // then returns c negative.
    int32_t i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(input_.data(), i, static_cast<int32_t>(input_.size()), c);
    *length = static_cast<std::size_t>(i) - at;
    return c;
  }
  // The token's index is where the whole token starts (the ':' or '\'), while its value can be a
  // narrower slice, such as the name without ':'.
  void add(TokenType type, std::size_t next, std::size_t value_at, std::size_t value_length) {
    tokens_.push_back({type, index_, std::string(input_.substr(value_at, value_length))});
    index_ = next;
  }
  void add_simple(TokenType type) {
    std::size_t length = 0;
    code_point(index_, &length);
    add(type, index_ + length, index_, length);
  }
  // "process a tokenizing error": strict fails, lenient keeps the character as invalid-char.
  bool error(std::size_t next, std::size_t value_at) {
    // In lenient mode only the ':' or '(' becomes InvalidChar, and what follows it is rescanned as
    // ordinary characters.
    if (policy_ == TokenizePolicy::Strict) return false;
    add(TokenType::InvalidChar, next, value_at, next - value_at);
    return true;
  }
  bool name_token();
  bool regexp_token();

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
};

bool Tokenizer::name_token() {
  std::size_t name_start = index_ + 1;
  std::size_t position = name_start;
  while (position < input_.size()) {
    std::size_t length = 0;
    UChar32 c = code_point(position, &length);
    bool first = position == name_start;
    // '$' and '_' always count. Other code points need ID_Start first and then ID_Continue or a
    // zero-width joiner or non-joiner, so ":id2/x" reads "id2". Negative c, from ill-formed bytes,
    // ends the name.
    bool valid =
        c == '$' || c == '_' ||
        (c >= 0 &&
         (first ? u_hasBinaryProperty(c, UCHAR_ID_START)
                : (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE))));
    if (!valid) break;
    position += length;
  }
  // A ':' followed by no identifier character, as in ":/", is an error.
  if (position <= name_start) return error(name_start, index_);
  add(TokenType::Name, position, name_start, position - name_start);
  return true;
}

bool Tokenizer::regexp_token() {
  std::size_t depth = 1;
  std::size_t regexp_start = index_ + 1;
  std::size_t position = regexp_start;
  while (position < input_.size()) {
    auto c = static_cast<unsigned char>(input_[position]);
    // Only ASCII regular expressions; no "(?" right after the opening parenthesis.
    if (!is_ascii(c)) return error(regexp_start, index_);
    if (position == regexp_start && c == '?') return error(regexp_start, index_);
    if (c == '\\') {
      // A trailing backslash, or one before a non-ASCII byte, is an error. Otherwise the pair is
      // skipped, so an escaped ')' does not close the expression.
      if (position == input_.size() - 1) return error(regexp_start, index_);
      if (!is_ascii(static_cast<unsigned char>(input_[position + 1]))) {
        return error(regexp_start, index_);
      }
      position += 2;
      continue;
    }
    if (c == ')') {
      --depth;
      if (depth == 0) {
        ++position;
        break;
      }
    } else if (c == '(') {
      // Nested groups must open with "(?", so "(a(b))" fails while "(a(?:b))" passes with depth
      // reaching 2.
      ++depth;
      if (position == input_.size() - 1) return error(regexp_start, index_);
      if (input_[position + 1] != '?') return error(regexp_start, index_);
    }
    ++position;
  }
  if (depth != 0) return error(regexp_start, index_);
  // position is just past the closing ')', so the value excludes both parentheses. For "(\d+)" at
  // offset 0, position is 5, the length is 3 and the value is "\d+". "()" gives length 0 and
  // fails.
  std::size_t length = position - regexp_start - 1;
  if (length == 0) return error(regexp_start, index_);
  add(TokenType::Regexp, position, regexp_start, length);
  return true;
}

std::optional<std::vector<Token>> Tokenizer::run() {
  while (index_ < input_.size()) {
    char c = input_[index_];
    bool ok = true;
    switch (c) {
      case '*':
        add_simple(TokenType::Asterisk);
        break;
      case '+':
      case '?':
        add_simple(TokenType::OtherModifier);
        break;
      case '\\':
        if (index_ == input_.size() - 1) {
          ok = error(index_ + 1, index_);
        } else {
          std::size_t length = 0;
          code_point(index_ + 1, &length);
          add(TokenType::EscapedChar, index_ + 1 + length, index_ + 1, length);
        }
        break;
      case '{':
        add_simple(TokenType::Open);
        break;
      case '}':
        add_simple(TokenType::Close);
        break;
      case ':':
        ok = name_token();
        break;
      case '(':
        ok = regexp_token();
        break;
      default:
        add_simple(TokenType::Char);
        break;
    }
    if (!ok) return std::nullopt;
  }
  // End is always last on success, and the pattern parser depends on it to stop its unchecked
  // look-ahead.
  tokens_.push_back({TokenType::End, input_.size(), {}});
  return std::move(tokens_);
}

}  // namespace

std::optional<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace korvel::net::pattern_detail
