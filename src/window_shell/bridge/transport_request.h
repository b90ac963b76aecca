#pragma once
// One bridge call as it crosses the engine: a POST on the private scheme whose body is
//   <invoke key> LF <command key as a JSON string> LF <arguments as JSON text>
// The command key travels as JSON text because only that carries every key a page can hold
// (dots, slashes, NUL, lone surrogates) byte for byte; a request path would be normalised on
// the way. This file decodes that body and says what the answer's headers are, without any
// engine in sight, so the engine glue only moves bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::window_shell {

// Larger bodies are not read to the end: no command takes arguments anywhere near this.
inline constexpr std::size_t kMaxCallBodyBytes = 64 * 1024 * 1024;

// Fills up to `size` bytes of `buffer` with the next bytes of the body; returns how many, 0 at
// its end, or a negative number when the body cannot be read.
using BodyReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

struct TransportCall {
  enum class Outcome {
    Call,        // the key matched and the rest decoded: command and args_json are set
    WrongKey,    // no line of this run's key comes first; nothing after it was read
    Malformed,   // the key matched, the rest is not this transport's body
    TooLarge,    // more than the size limit
    ReadFailed,  // the engine could not hand the body over
  };
  Outcome outcome = Outcome::Malformed;
  // The key as sent; where the page's string was not valid Unicode (a lone surrogate, bytes
  // that are not UTF-8) each offending unit is U+FFFD and `command_is_unicode` is false.
  std::string command;
  bool command_is_unicode = true;
  std::string args_json;
};

// Reads a body through `read`: first exactly the invoke key's line, compared in constant time,
// and only when that matches the rest, up to `max_bytes` in all. A keyless flood costs one line.
TransportCall read_transport_call(std::string_view invoke_key, const BodyReader& read,
                                  std::size_t max_bytes = kMaxCallBodyBytes);

// The same for a body already in memory.
TransportCall decode_transport_call(std::string_view invoke_key, std::string_view body);

// The command key from its JSON string text, as `read_transport_call` decodes it; false for
// text that is not one JSON string.
bool decode_command_key(std::string_view json_string, std::string& key, bool& is_unicode);

// The calling origin from the Origin header the engine set: none means an opaque origin.
std::string calling_origin(std::string_view origin_header);

enum class AnswerKind { Resolved, Rejected, Refused };

using AnswerHeaders = std::vector<std::pair<std::string, std::string>>;

// The headers of a call's answer (Content-Type aside, always application/json). The answer is
// readable by the calling origin; an opaque caller ("null") is never granted anything, so the
// only answer it may read is a refusal, and it can read that one.
AnswerHeaders answer_headers(std::string_view origin, AnswerKind kind);

}  // namespace korvel::window_shell
