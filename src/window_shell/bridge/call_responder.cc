#include "window_shell/bridge/call_responder.h"

#include "window_shell/json_text.h"

namespace korvel::window_shell {

namespace {
constexpr const char* kUnanswered = "the command ended without an answer";
}  // namespace

enum class CallResponder::Answer { Resolve, Reject, Refuse };

struct CallResponder::State {
  std::mutex mutex;
  std::unique_ptr<CallReply> reply;
  Backend& backend;
  AnswerGate gate;

  State(std::unique_ptr<CallReply> r, Backend& b, AnswerGate g)
      : reply(std::move(r)), backend(b), gate(std::move(g)) {}
  ~State() {
    if (reply) deliver(std::move(reply), Answer::Reject, to_json_text(Json(kUnanswered)));
  }

  // Takes the reply out under the lock, so exactly one answer ever reaches it.
  std::unique_ptr<CallReply> take() {
    std::lock_guard lock(mutex);
    return std::move(reply);
  }

  // The engine's reply objects belong to the main thread.
  void deliver(std::unique_ptr<CallReply> target, Answer kind, std::string json_text) {
    auto answer = [target = std::shared_ptr<CallReply>(std::move(target)), kind,
                   text = std::move(json_text)]() mutable {
      switch (kind) {
        case Answer::Resolve:
          target->resolve(std::move(text));
          break;
        case Answer::Reject:
          target->reject(std::move(text));
          break;
        case Answer::Refuse:
          target->refuse(std::move(text));
          break;
      }
    };
    // An answer on the main thread goes at once, so that a page's calls stay quick while a
    // stream of events runs; one from a task waits for the events the task sent before it.
    if (backend.is_main_thread()) {
      answer();
      return;
    }
    backend.post_to_main([gate = gate, answer = std::move(answer)]() mutable {
      if (gate) {
        gate(std::move(answer));
      } else {
        answer();
      }
    });
  }
};

CallResponder::CallResponder(std::unique_ptr<CallReply> reply, Backend& backend, AnswerGate gate)
    : state_(std::make_shared<State>(std::move(reply), backend, std::move(gate))) {}

bool CallResponder::resolve(const Json& value) const { return answer(Answer::Resolve, value); }

bool CallResponder::reject(const Json& value) const { return answer(Answer::Reject, value); }

bool CallResponder::refuse(const Json& value) const { return answer(Answer::Refuse, value); }

bool CallResponder::answer(Answer kind, const Json& value) const {
  auto target = state_->take();
  if (!target) return false;
  state_->deliver(std::move(target), kind, to_json_text(value));
  return true;
}

}  // namespace korvel::window_shell
