#pragma once
// The running application: the window shell's handle that hooks, handlers and plugins receive.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/async_runtime.h"
#include "window_shell/backend.h"
#include "window_shell/bridge/invocation.h"
#include "window_shell/context.h"
#include "window_shell/events/delivery_queue.h"
#include "window_shell/events/event_registry.h"
#include "window_shell/invoke_key.h"
#include "window_shell/managed_state.h"
#include "window_shell/plugin.h"
#include "window_shell/result.h"
#include "window_shell/window.h"

namespace korvel::window_shell {

class Bridge;

using SetupHook = std::function<Status(App& app)>;

// Exit status of every fatal error of start-up.
inline constexpr int kFatalExitStatus = 101;

class App final : private BackendClient {
  // Only the builder makes applications; the key keeps the constructor usable by make_unique.
  class BuildKey {
    friend class Builder;
    BuildKey() = default;
  };

 public:
  App(BuildKey, std::unique_ptr<Backend> backend, AppManifest manifest, std::string invoke_key,
      std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, SetupHook setup,
      std::vector<WindowEventHook> window_hooks);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppManifest& manifest() const { return manifest_; }
  const std::string& invoke_key() const { return invoke_key_; }
  ManagedState& state() { return state_; }
  AsyncRuntime& runtime() { return runtime_; }
  Backend& backend() { return *backend_; }

  // The first added plugin of type P, or nullptr.
  template <typename P>
  P* plugin() const {
    for (const auto& candidate : plugins_) {
      if (auto* match = dynamic_cast<P*>(candidate.get())) return match;
    }
    return nullptr;
  }

  // Main thread.
  Status create_window(const WindowConfig& config);
  Status create_tray(const TrayConfig& config);
  // Any thread.
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::optional<IconView> default_window_icon() const { return manifest_.default_window_icon; }
  // Sends `event` with `payload` to every listening page (or only to `target_label`). On a
  // thread other than the main thread, waits while a page is far behind (see DeliveryQueue).
  Status emit(const std::string& event, const Json& payload,
              const std::optional<std::string>& target_label = std::nullopt);
  // Any thread. Ends the application with `code`; the first request's code is the one kept.
  // Also wakes every emitter waiting for a slow page, and keeps any from waiting again.
  void exit(int code);
  // Any thread. Requested from the first exit request on (or once the loop ended, whatever
  // ended it): a task that could hold the exit up (a download, a wait for a page) observes it
  // and gives up, and nothing is started or delivered to a page after it.
  std::stop_token exit_token() const { return exit_source_.get_token(); }
  bool exit_requested() const { return exit_source_.stop_requested(); }
  // Runs the event loop; returns the exit code.
  int run();

  // For the window commands: carry out `op` on the main thread.
  Status window_op(const std::string& label, WindowOp op);
  EventRegistry& events() { return events_; }
  DeliveryQueue& deliveries() { return deliveries_; }
  // Main thread: runs `answer` once the events queued for the web view so far have been
  // dispatched, so that a page sees a command's events before its answer.
  void answer_after_events(const std::string& webview_label, std::function<void()> answer);

 private:
  friend class Builder;
  Status initialize(const std::vector<std::string>& argv);

  // BackendClient
  void on_ready() override;
  void on_bridge_call(IncomingCall call) override;
  void on_content_request(const std::string& webview_label, std::string path,
                          std::function<void(ContentResponse)> done) override;
  bool on_close_requested(const std::string& window_label) override;
  void on_page_committed(const std::string& webview_label) override;

  // Main thread: hands the web view's next batch of events to the backend.
  void send_events(const std::string& webview_label);
  // The web view's document went: its listeners and queued events go; held answers still run.
  void forget_document(const std::string& webview_label);
  std::string content_allow_origin(const std::string& webview_label) const;

  std::unique_ptr<Backend> backend_;
  AppManifest manifest_;
  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  std::vector<WindowEventHook> window_hooks_;
  ManagedState state_;
  EventRegistry events_;
  DeliveryQueue deliveries_;
  // Held while events are addressed and queued, and while a document's listeners and queue are
  // dropped: an event addressed to a document is either queued before it goes, or not at all.
  std::mutex documents_mutex_;
  std::unique_ptr<Bridge> bridge_;
  bool setup_ran_ = false;
  mutable std::mutex windows_mutex_;
  std::map<std::string, std::string, std::less<>> window_origins_;  // label -> start origin
  std::stop_source exit_source_;
  // Last, so that it is destroyed first: its tasks may still use everything above.
  AsyncRuntime runtime_;
};

class Builder {
 public:
  // Draws the invoke key; fails when the entropy source does.
  static Result<Builder> create(std::unique_ptr<Backend> backend,
                                const EntropySource& entropy = system_entropy());

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);
  Builder& argv(std::vector<std::string> arguments);

  // Creates the event loop, registers the window shell's own components, then initialises the
  // plugins in the order they were added.
  Result<std::unique_ptr<App>> build(AppManifest manifest) &&;

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  Builder(std::unique_ptr<Backend> backend, std::string invoke_key);

  std::unique_ptr<Backend> backend_;
  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  // The defaults: every command is not found, and setup does nothing.
  CommandHandler handler_ = [](Invocation&) { return false; };
  SetupHook setup_ = [](App&) { return Status{}; };
  std::vector<WindowEventHook> window_hooks_;
  std::vector<std::string> argv_;
};

}  // namespace korvel::window_shell
