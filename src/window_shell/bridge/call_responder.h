#pragma once
// The answer side of one bridge call: copyable, usable from any thread, answers at most once.
//
// The engine leaves a call pending for ever (or resolves it with `undefined`) when nobody
// answers, so a responder whose last copy goes away unanswered rejects the call itself.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "window_shell/backend.h"

namespace korvel::window_shell {

class CallResponder {
 public:
  // Runs an answer given on another thread, on the main thread, or holds it until the events
  // sent to the calling page before it have been dispatched.
  using AnswerGate = std::function<void(std::function<void()> answer)>;

  CallResponder(std::unique_ptr<CallReply> reply, Backend& backend, AnswerGate gate = {});

  // Both return false when the call was already answered.
  bool resolve(const Json& value) const;
  bool reject(const Json& value) const;
  // A rejection by the grant table (see CallReply::refuse).
  bool refuse(const Json& value) const;

 private:
  enum class Answer;
  bool answer(Answer kind, const Json& value) const;

  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace korvel::window_shell
