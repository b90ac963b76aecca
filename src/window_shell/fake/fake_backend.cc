#include "window_shell/fake/fake_backend.h"

#include <future>

#include "window_shell/bridge/transport_request.h"

namespace korvel::window_shell {

const char* window_op_name(WindowOp op) {
  switch (op) {
    case WindowOp::Show:
      return "Show";
    case WindowOp::Hide:
      return "Hide";
    case WindowOp::Unminimize:
      return "Unminimize";
    case WindowOp::SetFocus:
      return "SetFocus";
    case WindowOp::Minimize:
      return "Minimize";
    case WindowOp::ToggleMaximize:
      return "ToggleMaximize";
    case WindowOp::StartDragging:
      return "StartDragging";
    case WindowOp::RequestClose:
      return "RequestClose";
  }
  return "?";
}

namespace {

class FakeReply final : public CallReply {
 public:
  // Holds a reference to the backend, so the reply must not outlive it.
  FakeReply(std::shared_ptr<RecordedReply> record, const FakeBackend& backend)
      : record_(std::move(record)), backend_(backend) {}
  void resolve(std::string json_text) override { answer(RecordedReply::Kind::Resolved, json_text); }
  void reject(std::string json_text) override { answer(RecordedReply::Kind::Rejected, json_text); }
  // A refusal is a rejection with the refusal flag set, and counts as one answer.
  void refuse(std::string json_text) override {
    record_->refusal = true;
    reject(std::move(json_text));
  }
  void drop() override { answer(RecordedReply::Kind::Dropped, ""); }

 private:
  // answers grows on each call, so a test can see a call answered twice or never; the last
  // answer's kind and text are what remain.
  void answer(RecordedReply::Kind kind, std::string text) {
    record_->kind = kind;
    record_->json_text = std::move(text);
    record_->answered_on_main_thread = backend_.is_main_thread();
    ++record_->answers;
  }
  std::shared_ptr<RecordedReply> record_;
  const FakeBackend& backend_;
};

}  // namespace

// The constructing thread counts as the main thread until init takes the thread that calls it.
FakeBackend::FakeBackend() : main_thread_(std::this_thread::get_id()) {}

FakeBackend::Record FakeBackend::snapshot() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void FakeBackend::note(std::string entry) {
  std::lock_guard lock(mutex_);
  record_.log.push_back(std::move(entry));
}

std::shared_ptr<RecordedReply> FakeBackend::call(std::string command, std::string args_json,
                                                 std::string origin, std::string window_label,
                                                 std::optional<std::string> invoke_key) {
  auto record = std::make_shared<RecordedReply>();
  // Positional fields: both labels take window_label and the command is marked Unicode; the key
  // defaults to this run's, so a test passes another to try a wrong key.
  IncomingCall call{window_label,
                    window_label,
                    std::move(origin),
                    std::move(command),
                    true,
                    invoke_key.value_or(invoke_key_),
                    std::move(args_json),
                    std::make_unique<FakeReply>(record, *this)};
  // The client handles the call on this thread; the record stays Pending if the client answers
  // later.
  client_->on_bridge_call(std::move(call));
  return record;
}

std::shared_ptr<RecordedReply> FakeBackend::post(std::string_view body, std::string origin,
                                                 std::string window_label) {
  TransportCall decoded = decode_transport_call(invoke_key_, body);
  // A body the decoder does not read as a call never reaches the client, and its record shows one
  // Dropped answer.
  if (decoded.outcome != TransportCall::Outcome::Call) {
    auto record = std::make_shared<RecordedReply>();
    FakeReply(record, *this).drop();
    return record;
  }
  IncomingCall call;
  call.window_label = call.webview_label = std::move(window_label);
  call.origin = std::move(origin);
  call.command = std::move(decoded.command);
  call.command_is_unicode = decoded.command_is_unicode;
  call.invoke_key = invoke_key_;
  call.args_json = std::move(decoded.args_json);
  return send(std::move(call));
}

std::shared_ptr<RecordedReply> FakeBackend::send(IncomingCall call) {
  auto record = std::make_shared<RecordedReply>();
  call.reply = std::make_unique<FakeReply>(record, *this);
  client_->on_bridge_call(std::move(call));
  return record;
}

void FakeBackend::choose_tray_item(const std::string& id) {
  // Uses the tray created last, on a copy of its config taken from the snapshot.
  TrayConfig tray = snapshot().trays.back();
  tray.on_menu_event(id);
}

bool FakeBackend::request_close(const std::string& label) {
  // True means the client vetoed the close and the window stays in windows_.
  const bool vetoed = client_->on_close_requested(label);
  if (!vetoed) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }
  return vetoed;
}

void FakeBackend::commit_page(const std::string& label) { client_->on_page_committed(label); }

ContentResponse FakeBackend::content_request(const std::string& label, const std::string& path) {
  std::promise<ContentResponse> answer;
  auto future = answer.get_future();
  client_->on_content_request(
      label, path, [&answer](ContentResponse response) { answer.set_value(std::move(response)); });
  // Blocks until the client calls the responder; the promise lives in this frame, so that call has
  // to come before this returns.
  return future.get();
}

void FakeBackend::report_notification_action(const NotificationAction& action) {
  if (!is_main_thread()) {
    // The action is copied into the task, which pump or run later reports.
    post_to_main([this, action] { on_action_(action); });
    return;
  }
  on_action_(action);
}

std::size_t FakeBackend::finish_held_notifications(const Status& outcome) {
  std::vector<std::function<void(Status)>> held;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock and completed outside it, so a completion can call back into this
    // backend without locking mutex_ twice; notifications held meanwhile wait for the next call.
    held.swap(held_notifications_);
  }
  for (auto& done : held) done(outcome);
  return held.size();
}

void FakeBackend::second_launch(std::vector<std::string> args, std::string cwd) {
  on_second_launch_(std::move(args), std::move(cwd));
}

void FakeBackend::pump() {
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // The lock is retaken for each task, so tasks posted by a running task run in the same pump;
      // it returns only once the queue is empty.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

Status FakeBackend::init(const BackendSettings& settings, BackendClient& client) {
  // The thread that calls init is the main thread for is_main_thread and for
  // answered_on_main_thread.
  main_thread_ = std::this_thread::get_id();
  client_ = &client;
  invoke_key_ = settings.invoke_key;
  std::lock_guard lock(mutex_);
  record_.settings = settings;
  record_.log.push_back("init");
  return {};
}

int FakeBackend::run() {
  note("run");
  // on_ready runs before any posted task.
  client_->on_ready();
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return record_.exit_code.has_value() || !tasks_.empty(); });
      // An exit code ends the loop at once, even with tasks left, which then stay queued for pump.
      if (record_.exit_code) return *record_.exit_code;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void FakeBackend::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // run returns the first code requested; later requests are only logged.
    if (!record_.exit_code) record_.exit_code = code;
    record_.log.push_back("exit " + std::to_string(code));
  }
  wake_.notify_all();
}

void FakeBackend::post_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

bool FakeBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Status FakeBackend::create_window(const WindowConfig& config) {
  // Logged before the failure check, so a failed create shows in the log but not in windows or
  // windows_.
  note("create_window " + config.label);
  if (fail_create_window) return make_error(*fail_create_window);
  std::lock_guard lock(mutex_);
  record_.windows.push_back(config);
  windows_.insert(config.label);
  return {};
}

bool FakeBackend::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::vector<std::string> FakeBackend::window_labels() const {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

Status FakeBackend::window_op(std::string_view label, WindowOp op) {
  note("op " + std::string(label) + " " + window_op_name(op));
  // A configured failure returns before anything else, RequestClose included.
  if (const auto failure = failing_ops.find(op); failure != failing_ops.end()) {
    return make_error(failure->second);
  }
  // RequestClose passes through the client's veto like a user close; the op reports success either
  // way.
  if (op == WindowOp::RequestClose) request_close(std::string(label));
  return {};
}

Result<Json> FakeBackend::query_window(std::string_view label, WindowQuery query, const Json&) {
  const std::string_view name = window_query_name(query);
  note("query " + std::string(label) + " " + std::string(name));
  if (query == WindowQuery::Title) return Json("fake title");
  if (query == WindowQuery::InnerSize) return Json{{"width", 1280}, {"height", 800}};
  // Any other query whose name starts with "is_" answers false; the rest fail.
  if (name.starts_with("is_")) return Json(false);
  return make_error("unsupported query " + std::string(name));
}

Status FakeBackend::deliver_events(std::string_view webview_label,
                                   const std::vector<EventDelivery>& batch,
                                   std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    const std::string label(webview_label);
    for (const auto& delivery : batch) {
      record_.events.emplace_back(label, delivery);
      record_.log.push_back("event " + label + " " + delivery.event);
    }
    record_.batches.emplace_back(label, batch);
    if (hold_batches) {
      // The batch stays recorded while its done waits for complete_batch.
      held_batches_.push_back(std::move(done));
      return {};
    }
  }
  // done runs with the lock released, so a done that calls back into this backend does not
  // deadlock on the non-recursive mutex.
  done();
  return {};
}

std::size_t FakeBackend::held_batches() const {
  std::lock_guard lock(mutex_);
  return held_batches_.size();
}

bool FakeBackend::complete_batch() {
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    if (held_batches_.empty()) return false;
    done = std::move(held_batches_.front());
    held_batches_.pop_front();
  }
  done();
  return true;
}

Status FakeBackend::create_tray(const TrayConfig& config) {
  note("create_tray");
  // A failed create adds no tray, so choose_tray_item falls to an earlier one.
  if (fail_create_tray) return make_error(*fail_create_tray);
  std::lock_guard lock(mutex_);
  record_.trays.push_back(config);
  return {};
}

Status FakeBackend::init_notifications(const NotificationSettings& settings,
                                       std::function<void(const NotificationAction&)> on_action) {
  note("init_notifications");
  if (fail_init_notifications) return make_error(*fail_init_notifications);
  {
    std::lock_guard lock(mutex_);
    record_.notification_settings = settings;
  }
  // Stored only when no failure was configured; report_notification_action calls it.
  on_action_ = std::move(on_action);
  return {};
}

void FakeBackend::show_notification(const NotificationRequest& request,
                                    std::function<void(Status)> done) {
  {
    std::lock_guard lock(mutex_);
    record_.notifications.push_back(request);
    record_.log.push_back("notify " + std::to_string(request.id));
    // A held notification is recorded and logged, and completes only with the outcome given to
    // finish_held_notifications, whatever fail_show_notification says.
    if (hold_notifications) {
      held_notifications_.push_back(std::move(done));
      return;
    }
  }
  if (fail_show_notification) {
    done(make_error(*fail_show_notification));
  } else {
    done(Status{});
  }
}

InstanceClaim FakeBackend::claim_single_instance(
    const std::string&, const std::string&,
    std::function<void(std::vector<std::string>, std::string)> on_second) {
  note("claim_single_instance");
  // The app id and namespace are ignored: the claim is whatever the test set, and second_launch
  // calls the stored callback.
  on_second_launch_ = std::move(on_second);
  return instance_claim;
}

}  // namespace korvel::window_shell
