// Feeds arbitrary request bodies, handed over in pieces of a size the input picks, through the
// bridge transport's decoder. A body is a call only when it starts with the key's line; a wrong
// key costs no more than that line; the arguments are the body's rest exactly; and the command
// key agrees with an independent JSON reader: wherever that reader takes the key's text as a
// string, the decoder gives the same Unicode text, and it gives a key that is not Unicode (with
// U+FFFD in it) only where that reader refuses the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "window_shell/bridge/transport_request.h"

namespace {

namespace ws = korvel::window_shell;
using Outcome = ws::TransportCall::Outcome;

constexpr std::string_view kKey = "0123456789abcdefghij";
constexpr std::size_t kLimit = 4096;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::max<std::size_t>(1, data[0]);
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::size_t pulled = 0;
  const ws::TransportCall call = ws::read_transport_call(
      kKey,
      [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
        const std::size_t count = std::min({room, piece, body.size() - pulled});
        std::memcpy(buffer, body.data() + pulled, count);
        pulled += count;
        return static_cast<std::ptrdiff_t>(count);
      },
      kLimit);

  const std::size_t key_line = kKey.size() + 1;
  const bool has_key_line =
      body.size() >= key_line && body.substr(0, kKey.size()) == kKey && body[kKey.size()] == '\n';
  check((call.outcome == Outcome::WrongKey) == !has_key_line, "the key line was misjudged");
  if (!has_key_line) {
    check(pulled <= key_line, "a body without the key was read past its first line");
    return 0;
  }
  check(pulled <= kLimit + 1, "a body was read past the limit");
  check((call.outcome == Outcome::TooLarge) == (body.size() > kLimit), "the limit was misjudged");
  if (call.outcome == Outcome::TooLarge) return 0;

  const std::string_view rest = body.substr(key_line);
  const std::size_t split = rest.find('\n');
  const std::string_view command_text = rest.substr(0, split);
  const nlohmann::json independent =
      split == std::string_view::npos
          ? nlohmann::json(nlohmann::json::value_t::discarded)
          : nlohmann::json::parse(command_text, nullptr, /*allow_exceptions=*/false);
  // That reader takes a NUL byte for the end of its input; raw, NUL is never part of a string.
  const bool a_json_string = !independent.is_discarded() && independent.is_string() &&
                             command_text.front() == '"' && command_text.back() == '"' &&
                             command_text.find('\0') == std::string_view::npos;

  if (call.outcome != Outcome::Call) {
    check(call.outcome == Outcome::Malformed, "a readable body was not decoded");
    check(!a_json_string, "a JSON string key was taken for malformed");
    return 0;
  }
  check(split != std::string_view::npos, "a call without its second line");
  check(call.args_json == rest.substr(split + 1), "the arguments are not the body's rest");
  check(is_utf8(call.command), "a decoded key is not UTF-8");
  if (a_json_string) {
    check(call.command_is_unicode, "a Unicode key was taken for not Unicode");
    check(call.command == independent.get<std::string>(), "the key differs from the JSON reader's");
  } else {
    check(!call.command_is_unicode, "a key the JSON reader refuses was taken for Unicode");
    check(call.command.find("\xEF\xBF\xBD") != std::string::npos, "no U+FFFD marks what was not");
  }
  return 0;
}
