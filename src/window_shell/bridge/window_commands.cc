/*
 * Dispatches a page's window command by name and answers it through the call's responder. The
 * order is a fixed table of window operations, then the label listing, then two phone-only queries
 * that are always refused, then any query window_query_named knows. Each branch acts on the
 * calling page's own window label.
 */
#include "window_shell/bridge/window_commands.h"

#include <array>
#include <utility>

#include "window_shell/app.h"
#include "window_shell/window_query.h"

namespace korvel::window_shell {
namespace {

// Two names map to WindowOp::ToggleMaximize, so the table is searched by name and not by
// operation.
constexpr std::array<std::pair<std::string_view, WindowOp>, 5> kOperations{{
    {"close", WindowOp::RequestClose},
    {"minimize", WindowOp::Minimize},
    {"toggle_maximize", WindowOp::ToggleMaximize},
    {"internal_toggle_maximize", WindowOp::ToggleMaximize},
    {"start_dragging", WindowOp::StartDragging},
}};

// Queries that only mean something on phone systems.
constexpr std::array<std::string_view, 2> kPhoneOnlyQueries{"activity_name", "scene_identifier"};

template <typename Range>
bool contains(const Range& range, std::string_view name) {
  for (const auto& entry : range) {
    if (entry == name) return true;
  }
  return false;
}

}  // namespace

// Returns true as soon as a branch has answered. It returns false, with nothing sent, only when
// the name is in neither table and is not a known query, which lets the caller try another
// handler; the arguments reach only the query branch.
bool run_window_command(std::string_view name, Invocation& call) {
  for (const auto& [command, op] : kOperations) {
    if (command != name) continue;
    if (Status status = call.app.window_op(call.window_label, op); !status) {
      call.responder.reject(status.error().message);
    } else {
      call.responder.resolve(nullptr);
    }
    return true;
  }
  if (name == "get_all_windows") {
    call.responder.resolve(call.app.window_labels());
    return true;
  }
  if (contains(kPhoneOnlyQueries, name)) {
    call.responder.reject(std::string(name) + " is not available on a desktop system");
    return true;
  }
  const auto query = window_query_named(name);
  if (!query) return false;
  auto answer = call.app.backend().query_window(call.window_label, *query, call.args);
  if (answer) {
    call.responder.resolve(answer.value());
  } else {
    call.responder.reject(answer.error().message);
  }
  return true;
}

}  // namespace korvel::window_shell
