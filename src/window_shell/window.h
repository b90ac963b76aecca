#pragma once
// A window of the application, by label, and the events its hooks receive.

#include <functional>
#include <string>

#include "window_shell/backend.h"
#include "window_shell/result.h"

namespace korvel::window_shell {

class App;

// A handle that names a window; usable from any thread. Operations asked from another thread
// are carried out on the main thread, and then only a failure to ask is reported.
class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  Status show() const { return op(WindowOp::Show); }
  Status hide() const { return op(WindowOp::Hide); }
  Status unminimize() const { return op(WindowOp::Unminimize); }
  Status set_focus() const { return op(WindowOp::SetFocus); }
  Status op(WindowOp op) const;

 private:
  App* app_;
  std::string label_;
};

enum class WindowEventKind { CloseRequested };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Keeps the window open; only a close request can be vetoed.
  void veto_close() { vetoed_ = kind_ == WindowEventKind::CloseRequested; }
  bool close_vetoed() const { return vetoed_; }

 private:
  WindowEventKind kind_;
  bool vetoed_ = false;
};

using WindowEventHook = std::function<void(const Window& window, WindowEvent& event)>;

}  // namespace korvel::window_shell
