#pragma once
// The fence around code that C calls back: a toolkit signal, a scheme handler, a D-Bus method
// handler, a libcurl callback. An exception must never unwind through C frames (undefined
// behaviour, in practice a crash that names the wrong code), so each such body runs in one of
// these, and an exception that escapes it becomes that callback's failure.

#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace korvel {

// Runs `body()` and returns what it returns; when an exception escapes it, returns
// `on_exception(what)` instead, `what` being the exception's text. `on_exception` fails the one
// request the callback serves (and so must not throw: that would end the program here).
template <typename Body, typename OnException>
auto fence_c_callback(Body&& body, OnException&& on_exception) noexcept -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    return std::forward<OnException>(on_exception)(error.what());
  } catch (...) {
    return std::forward<OnException>(on_exception)("an exception of unknown type");
  }
}

// For a callback with nothing to fail: the exception becomes a line on stderr naming `where`,
// and the callback returns `fallback`.
template <typename Body, typename Result = std::invoke_result_t<Body>>
Result fence_c_callback_or_report(const char* where, Body&& body,
                                  Result fallback = Result()) noexcept
    requires(!std::is_void_v<Result>) {
  return fence_c_callback(std::forward<Body>(body), [&](const char* what) {
    std::fprintf(stderr, "%s: %s\n", where, what);
    return fallback;
  });
}

template <typename Body>
void fence_c_callback_or_report(
    const char* where, Body&& body) noexcept requires std::is_void_v<std::invoke_result_t<Body>> {
  fence_c_callback(std::forward<Body>(body),
                   [&](const char* what) { std::fprintf(stderr, "%s: %s\n", where, what); });
}

}  // namespace korvel
