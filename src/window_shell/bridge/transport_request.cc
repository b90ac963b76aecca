#include "window_shell/bridge/transport_request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace korvel::window_shell {
namespace {

// Most bodies are a few hundred bytes; larger ones grow the buffer geometrically.
constexpr std::size_t kFirstRead = 1024;
constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < second_min || byte(1) > second_max) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at the start of `text`, or -1.
long utf16_escape(std::string_view text) {
  if (text.size() < 6 || text[0] != '\\' || text[1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the escape at the start of `text` (which starts with a backslash) onto `key`;
// returns how many characters it took, 0 for an escape JSON does not have.
std::size_t decode_escape(std::string_view text, std::string& key, bool& is_unicode) {
  if (text.size() < 2) return 0;
  switch (text[1]) {
    case '"':
      key.push_back('"');
      return 2;
    case '\\':
      key.push_back('\\');
      return 2;
    case '/':
      key.push_back('/');
      return 2;
    case 'b':
      key.push_back('\b');
      return 2;
    case 'f':
      key.push_back('\f');
      return 2;
    case 'n':
      key.push_back('\n');
      return 2;
    case 'r':
      key.push_back('\r');
      return 2;
    case 't':
      key.push_back('\t');
      return 2;
    case 'u':
      break;
    default:
      return 0;
  }
  const long unit = utf16_escape(text);
  if (unit < 0) return 0;
  if (is_high_surrogate(unit)) {
    const long low = utf16_escape(text.substr(6));
    if (is_low_surrogate(low)) {
      append_utf8(key, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
      return 12;
    }
  }
  if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
    append_utf8(key, kReplacement);
    is_unicode = false;
  } else {
    append_utf8(key, static_cast<char32_t>(unit));
  }
  return 6;
}

// Whether `line` is the invoke key followed by a line feed, in time that does not depend on
// where they differ.
bool is_key_line(std::string_view invoke_key, std::string_view line) {
  if (line.size() != invoke_key.size() + 1) return false;
  unsigned char difference = static_cast<unsigned char>(line.back() ^ '\n');
  for (std::size_t i = 0; i < invoke_key.size(); ++i) {
    difference |= static_cast<unsigned char>(line[i] ^ invoke_key[i]);
  }
  return difference == 0;
}

// Reads until `buffer` holds `want` bytes from `from` or the body ends; false on a read error.
bool read_up_to(const BodyReader& read, std::string& buffer, std::size_t from, std::size_t want,
                std::size_t& have) {
  have = from;
  while (have < want) {
    const std::ptrdiff_t got = read(buffer.data() + have, want - have);
    if (got < 0) return false;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

TransportCall outcome(TransportCall::Outcome kind) {
  TransportCall call;
  call.outcome = kind;
  return call;
}

// Splits what follows the key line into the command key and the arguments.
TransportCall decode_after_key(std::string body, std::size_t key_line) {
  const std::size_t split = body.find('\n', key_line);
  if (split == std::string::npos) return outcome(TransportCall::Outcome::Malformed);
  TransportCall call;
  const std::string_view command_text(body.data() + key_line, split - key_line);
  if (!decode_command_key(command_text, call.command, call.command_is_unicode)) {
    return outcome(TransportCall::Outcome::Malformed);
  }
  body.erase(0, split + 1);
  call.args_json = std::move(body);
  call.outcome = TransportCall::Outcome::Call;
  return call;
}

}  // namespace

bool decode_command_key(std::string_view text, std::string& key, bool& is_unicode) {
  key.clear();
  is_unicode = true;
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  key.reserve(inner.size());
  std::size_t i = 0;
  while (i < inner.size()) {
    const auto c = static_cast<unsigned char>(inner[i]);
    if (c == '"' || c < 0x20) return false;  // JSON text escapes both inside a string
    if (c == '\\') {
      const std::size_t taken = decode_escape(inner.substr(i), key, is_unicode);
      if (taken == 0) return false;
      i += taken;
    } else if (c < 0x80) {
      key.push_back(static_cast<char>(c));
      ++i;
    } else if (const std::size_t length = utf8_sequence_length(inner.substr(i)); length > 0) {
      key.append(inner.substr(i, length));
      i += length;
    } else {
      append_utf8(key, kReplacement);
      is_unicode = false;
      ++i;
    }
  }
  return true;
}

TransportCall read_transport_call(std::string_view invoke_key, const BodyReader& read,
                                  std::size_t max_bytes) {
  const std::size_t key_line = invoke_key.size() + 1;
  std::string body(std::max(key_line, std::min(kFirstRead, max_bytes + 1)), '\0');
  std::size_t have = 0;
  if (!read_up_to(read, body, 0, key_line, have)) {
    return outcome(TransportCall::Outcome::ReadFailed);
  }
  if (!is_key_line(invoke_key, std::string_view(body.data(), have))) {
    return outcome(TransportCall::Outcome::WrongKey);
  }
  // One byte past the limit tells a body at the limit from a larger one.
  const std::size_t ceiling = max_bytes + 1;
  for (;;) {
    if (body.size() == have) body.resize(std::min(ceiling, have * 2));
    const std::size_t before = have;
    if (!read_up_to(read, body, before, body.size(), have)) {
      return outcome(TransportCall::Outcome::ReadFailed);
    }
    if (have > max_bytes) return outcome(TransportCall::Outcome::TooLarge);
    if (have < body.size()) break;  // the body ended
  }
  body.resize(have);
  return decode_after_key(std::move(body), key_line);
}

TransportCall decode_transport_call(std::string_view invoke_key, std::string_view body) {
  std::size_t offset = 0;
  return read_transport_call(invoke_key, [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    const std::size_t count = std::min(size, body.size() - offset);
    std::memcpy(buffer, body.data() + offset, count);
    offset += count;
    return static_cast<std::ptrdiff_t>(count);
  });
}

std::string calling_origin(std::string_view origin_header) {
  return origin_header.empty() ? std::string("null") : std::string(origin_header);
}

AnswerHeaders answer_headers(std::string_view origin, AnswerKind kind) {
  AnswerHeaders headers;
  headers.reserve(2);
  if (origin != "null") {
    if (!origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", origin);
  } else if (kind == AnswerKind::Refused) {
    headers.emplace_back("Access-Control-Allow-Origin", "null");
  }
  headers.emplace_back("Cache-Control", "no-store");
  return headers;
}

}  // namespace korvel::window_shell
