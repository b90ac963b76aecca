/*
 * Runs the application around its backend, forwarding backend callbacks to the bridge, to content
 * answers and to the event queues. Each window's start origin is kept by label under
 * windows_mutex_ and becomes the allowed origin of its content responses. Events go from emit
 * through the registry into the delivery queue under documents_mutex_. On the main thread,
 * send_events then hands the backend one batch at a time and starts the next from the completion
 * callback. An exit request, or the end of the loop, stops the exit token and closes the queue.
 */
#include "window_shell/app.h"

#include <cstdio>

#include "net/url.h"
#include "window_shell/bridge/bridge.h"
#include "window_shell/content/content_scheme.h"
#include "window_shell/json_text.h"

namespace korvel::window_shell {

Status Window::op(WindowOp op) const { return app_->window_op(label_, op); }

App::App(BuildKey, std::unique_ptr<Backend> backend, AppManifest manifest, std::string invoke_key,
         std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, SetupHook setup,
         std::vector<WindowEventHook> window_hooks)
    : backend_(std::move(backend)),
      manifest_(std::move(manifest)),
      invoke_key_(std::move(invoke_key)),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)),
      window_hooks_(std::move(window_hooks)),
      bridge_(std::make_unique<Bridge>(*this, std::move(handler))) {}

App::~App() {
  // The runtime's workers are joined next; none may still wait for a page that is gone.
  deliveries_.close();
}

// Order matters: the backend first, then the assets, then each plugin in the order added. The
// first failing plugin stops start-up, so a plugin named tray failing with "no icon" yields "tray:
// no icon".
Status App::initialize(const std::vector<std::string>& argv) {
  BackendSettings settings;
  settings.app_id = manifest_.config.identifier;
  settings.product_name = manifest_.package_info.name;
  settings.invoke_key = invoke_key_;
  if (manifest_.config.global_page_scripts) {
    settings.page_scripts.assign(manifest_.page_scripts.begin(), manifest_.page_scripts.end());
  }
  settings.default_window_icon = manifest_.default_window_icon;
  settings.argv = argv;
  if (Status status = backend_->init(settings, *this); !status) return status;
  // Linux desktops have no application-wide menu bar, so there is no standard menu to install.
  if (manifest_.assets != nullptr) manifest_.assets->setup();
  for (const auto& plugin : plugins_) {
    if (Status status = plugin->initialize(*this); !status) {
      return make_error(std::string(plugin->name()) + ": " + status.error().message);
    }
  }
  return {};
}

int App::run() {
  const int code = backend_->run();
  // Whatever ended the loop, the tasks still running must not hold the process up.
  exit_source_.request_stop();
  deliveries_.close();
  return code;
}

// The token is stopped and the queue closed before the backend is asked to exit, so emitters stop
// sending and any waiting in the queue wake without depending on the loop.
void App::exit(int code) {
  exit_source_.request_stop();
  deliveries_.close();
  backend_->request_exit(code);
}

Status App::create_window(const WindowConfig& config) {
  if (get_window(config.label)) {
    return make_error("a window with the label `" + config.label + "` already exists");
  }
  // An address that does not parse is refused before anything is recorded. The origin is recorded
  // before the backend creates the window, so content requests during creation find it, and it is
  // removed again if creation fails.
  const auto start = net::Url::parse(config.url);
  if (!start) return make_error("invalid window address: " + config.url);
  WindowConfig normalised = config;
  normalised.url = start->href();
  {
    std::lock_guard lock(windows_mutex_);
    window_origins_.emplace(config.label, start->origin());
  }
  if (Status status = backend_->create_window(normalised); !status) {
    std::lock_guard lock(windows_mutex_);
    window_origins_.erase(config.label);
    return status;
  }
  return {};
}

Status App::create_tray(const TrayConfig& config) { return backend_->create_tray(config); }

std::optional<Window> App::get_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  if (window_origins_.find(label) == window_origins_.end()) return std::nullopt;
  return Window(const_cast<App&>(*this), std::string(label));
}

std::vector<std::string> App::window_labels() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, origin] : window_origins_) labels.push_back(label);
  return labels;
}

// Off the main thread the op is posted and success is returned at once, so the caller never sees
// the backend's own result for it.
Status App::window_op(const std::string& label, WindowOp op) {
  if (backend_->is_main_thread()) return backend_->window_op(label, op);
  backend_->post_to_main([this, label, op] { (void)backend_->window_op(label, op); });
  return {};
}

// Addressing and queueing share documents_mutex_ with forget_document. Only web views for which
// push returns true get a send started, but every addressed one is waited on.
Status App::emit(const std::string& event, const Json& payload,
                 const std::optional<std::string>& target_label) {
  if (!is_valid_event_name(event)) return make_error("invalid event name: " + event);
  if (exit_requested()) return {};  // the page is going away with the application
  const std::string payload_json = to_json_text(payload);
  std::vector<std::string> addressed;
  std::vector<std::string> to_send;
  {
    std::lock_guard lock(documents_mutex_);
    for (auto& [webview, delivery] : events_.deliveries(event, payload_json, target_label)) {
      if (deliveries_.push(webview, std::move(delivery))) to_send.push_back(webview);
      addressed.push_back(webview);
    }
  }
  const bool on_main = backend_->is_main_thread();
  for (const auto& webview : to_send) {
    if (on_main) {
      send_events(webview);
    } else {
      backend_->post_to_main([this, webview] { send_events(webview); });
    }
  }
  // No wait on the main thread: it is the thread that sends the queued batches, so waiting there
  // could not make room.
  if (!on_main) {
    for (const auto& webview : addressed) deliveries_.wait_for_room(webview);
  }
  return {};
}

// When hold_until_sent hands the answer back, it runs at once; otherwise the queue keeps it.
void App::answer_after_events(const std::string& webview_label, std::function<void()> answer) {
  if (auto now = deliveries_.hold_until_sent(webview_label, std::move(answer))) (*now)();
}

// Due actions, such as held answers, run before the next batch goes out. The completion callback
// carries the batch's ticket, and a new round starts only when finished accepts that ticket.
void App::send_events(const std::string& webview_label) {
  for (auto& action : deliveries_.take_due_actions(webview_label)) action();
  auto batch = deliveries_.take_batch(webview_label);
  if (!batch) return;
  const std::uint64_t ticket = batch->ticket;
  Status sent =
      backend_->deliver_events(webview_label, batch->events, [this, webview_label, ticket] {
        if (deliveries_.finished(webview_label, ticket)) send_events(webview_label);
      });
  if (!sent) {
    // The web view is gone, and with it everything addressed to its document.
    forget_document(webview_label);
  }
}

// Held answers are taken under the lock but run after it is released, so none runs while
// documents_mutex_ is held.
void App::forget_document(const std::string& webview_label) {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(documents_mutex_);
    events_.forget_page(webview_label);
    held = deliveries_.drop_view(webview_label);
  }
  for (auto& action : held) action();
}

// The setup hook runs at most once, however often the backend reports ready. A failing hook prints
// its message and exits with kFatalExitStatus (101).
void App::on_ready() {
  if (setup_ran_) return;
  setup_ran_ = true;
  if (Status status = setup_(*this); !status) {
    std::fprintf(stderr, "Failed to setup app: %s\n", status.error().message.c_str());
    std::fflush(stderr);
    exit(kFatalExitStatus);
  }
}

void App::on_bridge_call(IncomingCall call) { bridge_->on_call(std::move(call)); }

// A label with no recorded origin, such as a closed window's, gets the text "null" as its allowed
// origin.
std::string App::content_allow_origin(const std::string& webview_label) const {
  std::lock_guard lock(windows_mutex_);
  const auto found = window_origins_.find(webview_label);
  return found == window_origins_.end() ? std::string("null") : found->second;
}

// Requests up to 16 KiB are answered on the calling thread, larger ones on a runtime task. That
// task holds `assets` by reference, which stays valid because the runtime is destroyed before the
// manifest and the static fallback.
void App::on_content_request(const std::string& webview_label, std::string path,
                             std::function<void(ContentResponse)> done) {
  static const class NoAssets final : public AssetSource {
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
  } kNoAssets;
  // Unpacking a small file costs less than handing it to a worker and back.
  constexpr std::size_t kAnsweredInPlace = 16 * 1024;
  const AssetSource& assets = manifest_.assets != nullptr ? *manifest_.assets : kNoAssets;
  std::string allow_origin = content_allow_origin(webview_label);
  if (content::is_small_content_request(assets, path, kAnsweredInPlace)) {
    done(content::answer_content_request(assets, path, allow_origin));
    return;
  }
  runtime_.spawn([&assets, path = std::move(path), allow_origin = std::move(allow_origin),
                  done = std::move(done)] {
    done(content::answer_content_request(assets, path, allow_origin));
  });
}

// Every hook sees the same event, and any hook may veto the close. The start origin is dropped
// only when the close goes ahead, and the return value tells the backend whether it was vetoed.
bool App::on_close_requested(const std::string& window_label) {
  const Window window(*this, window_label);
  WindowEvent event(WindowEventKind::CloseRequested);
  for (const auto& hook : window_hooks_) hook(window, event);
  if (!event.close_vetoed()) {
    std::lock_guard lock(windows_mutex_);
    window_origins_.erase(window_label);
  }
  return event.close_vetoed();
}

// A committed navigation replaces the document, so the old document's listeners and queued events
// are dropped.
void App::on_page_committed(const std::string& webview_label) { forget_document(webview_label); }

Result<Builder> Builder::create(std::unique_ptr<Backend> backend, const EntropySource& entropy) {
  auto key = draw_invoke_key(entropy);
  if (!key) return key.error();
  return Builder(std::move(backend), std::move(key).value());
}

Builder::Builder(std::unique_ptr<Backend> backend, std::string invoke_key)
    : backend_(std::move(backend)), invoke_key_(std::move(invoke_key)) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
  window_hooks_.push_back(std::move(hook));
  return *this;
}

Builder& Builder::argv(std::vector<std::string> arguments) {
  argv_ = std::move(arguments);
  return *this;
}

// Callable only on an rvalue builder, whose members are moved into the App. If initialisation
// fails, the App is destroyed and only the error is returned.
Result<std::unique_ptr<App>> Builder::build(AppManifest manifest) && {
  auto app = std::make_unique<App>(App::BuildKey{}, std::move(backend_), std::move(manifest),
                                   std::move(invoke_key_), std::move(plugins_), std::move(handler_),
                                   std::move(setup_), std::move(window_hooks_));
  if (Status status = app->initialize(argv_); !status) return status.error();
  return app;
}

}  // namespace korvel::window_shell
