#pragma once
// A backend that records what the core asked of it and lets a test play the engine: inject
// bridge calls, tray choices, notification actions and second launches, and fail any step.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window_shell/backend.h"

namespace korvel::window_shell {

// What a bridge call's reply received; shared with the test that sent the call.
struct RecordedReply {
  enum class Kind { Pending, Resolved, Rejected, Dropped };
  Kind kind = Kind::Pending;
  std::string json_text;
  bool refusal = false;  // rejected as a refusal of the grant table
  int answers = 0;       // how often the engine was answered: must end at exactly 1
  bool answered_on_main_thread = false;
};

class FakeBackend final : public Backend {
 public:
  FakeBackend();

  // --- what the test controls ---
  std::map<WindowOp, std::string> failing_ops;  // op -> error text
  std::optional<std::string> fail_create_window;
  std::optional<std::string> fail_create_tray;
  std::optional<std::string> fail_init_notifications;
  std::optional<std::string> fail_show_notification;
  // While set, show_notification keeps its completion until finish_held_notifications, as a
  // notification service that has not answered yet.
  bool hold_notifications = false;
  InstanceClaim instance_claim{InstanceRole::Primary, ""};
  // Keep each batch of events in the engine until the test completes it; by default the
  // engine finishes a batch as soon as it gets it.
  bool hold_batches = false;

  // --- what the core asked for (main thread unless said) ---
  struct Record {
    std::vector<std::string> log;  // "create_window main", "op main Show", "tray", ...
    std::vector<WindowConfig> windows;
    std::vector<TrayConfig> trays;
    std::vector<NotificationRequest> notifications;
    std::optional<NotificationSettings> notification_settings;
    std::vector<std::pair<std::string, EventDelivery>> events;  // every batch's, in order
    std::vector<std::pair<std::string, std::vector<EventDelivery>>> batches;
    std::optional<BackendSettings> settings;
    std::optional<int> exit_code;
  };
  Record snapshot() const;
  std::vector<std::string> log() const { return snapshot().log; }

  // --- playing the engine, from the test thread (the main thread) ---
  std::shared_ptr<RecordedReply> call(std::string command, std::string args_json,
                                      std::string origin = "https://korvel.example",
                                      std::string window_label = "main",
                                      std::optional<std::string> invoke_key = std::nullopt);
  // Any call the engine could deliver; its `reply` is the recording one.
  std::shared_ptr<RecordedReply> send(IncomingCall call);
  // A call as the engine hands over its request body, decoded as the real transport decodes it.
  // A body that is not a call of this run's key is answered as the engine would: Dropped.
  std::shared_ptr<RecordedReply> post(std::string_view body,
                                      std::string origin = "https://korvel.example",
                                      std::string window_label = "main");
  void choose_tray_item(const std::string& id);
  bool request_close(const std::string& label);
  void commit_page(const std::string& label);
  ContentResponse content_request(const std::string& label, const std::string& path);
  // A user action as the backend reports it: on the main thread (from another thread it is
  // posted there, and `pump` reports it).
  void report_notification_action(const NotificationAction& action);
  // Completes every held notification with `outcome`; returns how many there were.
  std::size_t finish_held_notifications(const Status& outcome);
  void second_launch(std::vector<std::string> args, std::string cwd);
  // Runs the tasks posted to the main thread so far (and those they post).
  void pump();
  // With `hold_batches`: the batches the engine holds, and finishing the oldest of them.
  std::size_t held_batches() const;
  bool complete_batch();
  BackendClient& client() { return *client_; }
  const std::string& invoke_key() const { return invoke_key_; }

  // --- Backend ---
  Status init(const BackendSettings& settings, BackendClient& client) override;
  int run() override;
  void request_exit(int code) override;
  void post_to_main(std::function<void()> task) override;
  bool is_main_thread() const override;
  Status create_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Status window_op(std::string_view label, WindowOp op) override;
  Result<Json> query_window(std::string_view label, WindowQuery query, const Json& args) override;
  Status deliver_events(std::string_view webview_label, const std::vector<EventDelivery>& batch,
                        std::function<void()> done) override;
  Status create_tray(const TrayConfig& config) override;
  Status init_notifications(const NotificationSettings& settings,
                            std::function<void(const NotificationAction&)> on_action) override;
  void show_notification(const NotificationRequest& request,
                         std::function<void(Status)> done) override;
  InstanceClaim claim_single_instance(
      const std::string& app_id, const std::string& id_namespace,
      std::function<void(std::vector<std::string>, std::string)> on_second_launch) override;

 private:
  void note(std::string entry);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::deque<std::function<void()>> held_batches_;  // their `done`, oldest first
  Record record_;
  std::set<std::string, std::less<>> windows_;
  std::thread::id main_thread_;
  BackendClient* client_ = nullptr;
  std::string invoke_key_;
  std::function<void(const NotificationAction&)> on_action_;
  std::vector<std::function<void(Status)>> held_notifications_;
  std::function<void(std::vector<std::string>, std::string)> on_second_launch_;
};

const char* window_op_name(WindowOp op);

}  // namespace korvel::window_shell
