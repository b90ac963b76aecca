// Feeds arbitrary bridge calls (invoke key, command key, arguments, calling origin and window)
// through the whole check of the window shell's core over the recording backend, with the
// client's real command authority. Every call must be answered exactly once, and a handler may
// only ever see a call that carried this run's key, passed the grant table and has an object as
// its arguments, exactly as the page sent it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/test_app.h"
#include "window_shell/json_text.h"

namespace {

namespace ws = korvel::window_shell;
using Kind = ws::RecordedReply::Kind;

[[noreturn]] void fail(const char* what, const std::string& command) {
  std::fprintf(stderr, "%s (command \"%s\")\n", what, command.c_str());
  std::abort();
}

void check(bool condition, const char* what, const std::string& command) {
  if (!condition) fail(what, command);
}

const ws::AppManifest& manifest() {
  static const ws::AppManifest built = korvel::testing::test_manifest();
  return built;
}

// What the handler saw of the last call it was given.
struct Seen {
  int calls = 0;
  std::string command;
  std::string window_label;
};

// One application for many calls: building one copies the whole grant table, which would cost
// more than the calls. A fresh one now and then keeps the recorded history (and listeners) small.
// Its growth between rebuilds is why this target runs without libFuzzer's per-input leak check.
struct Harness {
  static constexpr int kCallsPerApp = 1000;
  Seen seen;
  korvel::testing::TestApp built;
  int calls = 0;

  Harness() { rebuild(); }

  void rebuild() {
    calls = 0;
    built = korvel::testing::build_test_app(
        [this](ws::Builder& builder) {
          builder.invoke_handler([this](ws::Invocation& call) {
            ++seen.calls;
            seen.command = call.command;
            seen.window_label = call.window_label;
            call.responder.resolve(call.args);
            return true;
          });
          // Keeps window "main" open whatever the pages ask of it.
          builder.on_window_event(
              [](const ws::Window&, ws::WindowEvent& event) { event.veto_close(); });
        },
        manifest());
    if (!built.app) std::abort();
    (void)built.app->create_window(
        korvel::testing::window_config("main", "https://korvel.example/"));
  }
};

// Keys the pages send, picked by index so that the fuzzer reaches the granted paths quickly.
const std::vector<std::string>& known_commands() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const auto& [key, grants] : manifest().authority.grants.allowed()) all.push_back(key);
    for (const char* key : {"desktop_notify", "desktop_version", "install_desktop_update",
                            "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                            "plugin:event|emit_to", "plugin:window|close", "plugin:window|title"}) {
      all.push_back(key);
    }
    return all;
  }();
  return keys;
}

const std::vector<std::string> kOrigins = {
    "https://korvel.example",      "https://a.korvel.example", "korvel://localhost",         "null",
    "https://korvel.example:8443", "http://korvel.example",    "https://korvel.example.evil"};

std::string pick(FuzzedDataProvider& input, const std::vector<std::string>& known,
                 std::size_t max_length) {
  if (input.ConsumeBool())
    return known[input.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
  return input.ConsumeRandomLengthString(max_length);
}

// Nesting levels of arrays and objects; a scalar has none.
std::size_t depth_of(const ws::Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& element : value) deepest = std::max(deepest, depth_of(element));
  return deepest + 1;
}

// What the bridge accepts as arguments: no text, or an object nested at most 512 levels deep
// (deeper ones would exhaust the stack when written back out).
bool is_acceptable_arguments(const std::string& text) {
  if (text.empty()) return true;
  const ws::Json args = ws::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  return !args.is_discarded() && args.is_object() && depth_of(args) <= 512;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (++harness.calls > Harness::kCallsPerApp) harness.rebuild();

  FuzzedDataProvider input(data, size);
  const bool right_key = input.ConsumeIntegralInRange<int>(0, 7) != 0;
  std::string key =
      right_key ? harness.built.fake->invoke_key() : input.ConsumeRandomLengthString(24);
  const std::string command = pick(input, known_commands(), 48);
  const std::string origin = pick(input, kOrigins, 64);
  const std::string window = input.ConsumeBool() ? "main" : input.ConsumeRandomLengthString(12);
  const std::string args = input.ConsumeRemainingBytesAsString();

  const bool key_matches = key == harness.built.fake->invoke_key();
  const bool granted =
      manifest()
          .authority.grants.resolve(command, window, window, ws::acl::classify_call_origin(origin))
          .has_value();
  const int calls_before = harness.seen.calls;

  const auto reply = harness.built.fake->call(command, args, origin, window, key);
  harness.built.fake->pump();

  check(reply->answers == 1, "a call was not answered exactly once", command);
  const bool handler_ran = harness.seen.calls != calls_before;
  if (!key_matches) {
    check(reply->kind == Kind::Dropped && !handler_ran, "a call without the key got through",
          command);
    return 0;
  }
  check(reply->kind != Kind::Dropped, "a call with the key was dropped", command);
  check(!ws::Json::parse(reply->json_text, nullptr, false).is_discarded(), "an answer is not JSON",
        command);
  if (!granted) {
    check(reply->kind == Kind::Rejected && !handler_ran, "a refused call got through", command);
    check(reply->json_text == ws::to_json_text(ws::Json(ws::acl::refusal_text(command))),
          "a refusal does not name the command", command);
    return 0;
  }
  if (!is_acceptable_arguments(args)) {
    check(reply->kind == Kind::Rejected && !handler_ran, "unacceptable arguments got through",
          command);
    return 0;
  }
  const bool built_in = command.starts_with("plugin:");
  check(handler_ran != built_in, "a granted call did not reach its handler", command);
  if (handler_ran) {
    check(harness.seen.command == command && harness.seen.window_label == window,
          "the handler saw another call than the page sent", command);
    check(reply->kind == Kind::Resolved, "the handler's answer was lost", command);
  }
  return 0;
}
