#pragma once
// A value or an error with a diagnostic text: how the window shell reports failures across its
// seams without exceptions (C callbacks of the platform must never see one).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace korvel::window_shell {

struct Error {
  std::string message;
};

// Reading the value of a failed result is a fault of the caller, not a failure to report: it
// ends the process with the error's text, which a thrown bad_variant_access would not carry.
[[noreturn]] inline void abort_on_missing_value(const Error& error) {
  std::fprintf(stderr, "Result::value() called on an error: %s\n", error.message.c_str());
  std::abort();
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & {
    require_value();
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    require_value();
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    require_value();
    return std::move(*std::get_if<0>(&state_));
  }
  const Error& error() const { return std::get<1>(state_); }

 private:
  void require_value() const {
    if (!ok()) abort_on_missing_value(*std::get_if<1>(&state_));
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace korvel::window_shell
