#pragma once
// The one seam between the window shell's platform-free core and a platform.
//
// The core (application, plugins, bridge, events, content scheme) talks only to `Backend`; the
// GTK 3 + WebKitGTK backend lives in gtk/, and tests use the recording fake in fake/. A backend
// calls back into the core through `BackendClient`. Unless a member says otherwise, both sides
// call each other on the main thread (the thread that called `Backend::init`).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/result.h"
#include "window_shell/window_query.h"

namespace korvel::window_shell {

using Json = nlohmann::json;

// Raw RGBA pixels (8 bits a channel, rows top to bottom), borrowed from static program data.
struct IconPixels {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An icon's pixels, with what a build may have made of them ahead of time so that a start needs
// neither to read all the pixels to scale them nor to encode them: the same picture at smaller
// sizes, largest first, and as a PNG file. Either may be empty; all of it is static data.
struct IconView {
  IconView() = default;
  IconView(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
           std::span<const IconPixels> smaller = {}, std::span<const std::uint8_t> png = {})
      : rgba(rgba), width(width), height(height), smaller(smaller), png(png) {}

  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const IconPixels> smaller;
  std::span<const std::uint8_t> png;
};

struct WindowConfig {
  std::string label;
  std::string url;  // the serialised start address, loaded directly by the web view
  std::string title;
  double width = 800;  // inner size, logical pixels
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool decorations = true;
  bool resizable = true;
  bool center = true;
  bool visible = true;
  bool focused = true;
};

// Window operations the core asks for; each may fail.
enum class WindowOp {
  Show,
  Hide,
  Unminimize,
  SetFocus,
  Minimize,
  ToggleMaximize,
  StartDragging,  // a move that follows the pointer from its current position
  RequestClose,   // goes through the window-event hooks, which may veto it
};

struct TrayMenuItemConfig {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayConfig {
  std::vector<TrayMenuItemConfig> menu;  // in menu order
  std::optional<IconView> icon;
  bool menu_on_left_click = true;
  std::function<void(const std::string& item_id)> on_menu_event;  // main thread
};

struct NotificationRequest {
  std::int32_t id = 0;
  std::string title;
  std::string body;
  std::map<std::string, Json> extra;
};

struct NotificationRecord {
  std::int32_t id = 0;
  std::map<std::string, Json> extra;
};

struct NotificationAction {
  std::string action_id;  // "tap" for a click on the notification's body
  std::optional<NotificationRecord> notification;
};

// What the notification component sends besides a notification's own text; the application
// supplies it, so that no product's wording lives in a backend.
struct NotificationSettings {
  std::string app_id;        // the sending application, and the desktop entry it comes from
  std::string open_label;    // the label of the action that a click on the body stands for
  std::string extra_prefix;  // each extra entry travels under this prefix and its key
};

enum class InstanceRole {
  Primary,     // this process is the running instance and listens for later launches
  HandedOver,  // a running instance took this launch's arguments; this process must end with 0
  Unguarded,   // the guard could not be set up; the process runs without one
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::Unguarded;
  std::string diagnostic;  // why, for Unguarded
};

// The engine's pending answer to one bridge call. Exactly one member is called, once, on the
// main thread; the core guarantees that (see bridge/call_responder.h).
class CallReply {
 public:
  virtual ~CallReply() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_text) = 0;
  // A rejection by the grant table. The one answer a caller that is never granted anything may
  // read; a backend that makes no such difference rejects it like any other.
  virtual void refuse(std::string json_text) { reject(std::move(json_text)); }
  // The call carried a wrong invoke key: end the request without any answer a page can read.
  virtual void drop() = 0;
};

// One bridge call as the engine delivered it. `origin` is the calling frame's origin as the
// engine states it (never a value the page's script supplied).
struct IncomingCall {
  std::string window_label;
  std::string webview_label;
  std::string origin;
  std::string command;
  // False when the page's key was not valid Unicode; `command` then holds U+FFFD in place of
  // what was not, and the call is refused whatever the key resembles.
  bool command_is_unicode = true;
  std::string invoke_key;
  std::string args_json;
  std::unique_ptr<CallReply> reply;
};

struct ContentResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;                                          // bytes
};

struct EventDelivery {
  std::string event;
  std::string payload_json;
  std::vector<std::uint64_t> handler_ids;  // the page's listeners that should receive it
  // The token of the document that registered those listeners: any other document drops it.
  std::string document;
};

struct BackendSettings {
  std::string app_id;
  std::string product_name;
  std::string invoke_key;                 // written into the shell's own start-up script
  std::vector<std::string> page_scripts;  // run after that script, main frame only
  std::optional<IconView> default_window_icon;
  std::vector<std::string> argv;
};

class BackendClient {
 public:
  virtual ~BackendClient() = default;
  virtual void on_ready() = 0;  // once, when the loop runs
  virtual void on_bridge_call(IncomingCall call) = 0;
  // A request on the content scheme from a page of `webview_label`, with the request address's
  // path as it came (still percent-encoded). `done` may be called from any thread.
  virtual void on_content_request(const std::string& webview_label, std::string path,
                                  std::function<void(ContentResponse)> done) = 0;
  // A close request of a window; returns true when a hook vetoed it.
  virtual bool on_close_requested(const std::string& window_label) = 0;
  // The main-frame document of a web view went: a new one was committed, or the web view is
  // gone. Its listeners and the events still on their way to it go with it.
  virtual void on_page_committed(const std::string& webview_label) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the event loop on the calling thread, which becomes the main thread.
  virtual Status init(const BackendSettings& settings, BackendClient& client) = 0;
  // Runs the loop; calls `on_ready` once; returns the exit code of the exit request.
  virtual int run() = 0;
  // Any thread. Ends the loop with `code` (the first request's code is kept) ahead of the tasks
  // already posted, which then never run; the windows and the tray icon go when the loop ends.
  virtual void request_exit(int code) = 0;
  // Any thread. Runs `task` on the main thread.
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;

  virtual Status create_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status window_op(std::string_view label, WindowOp op) = 0;
  // A read-only window query, answered as the JSON the page receives.
  virtual Result<Json> query_window(std::string_view label, WindowQuery query,
                                    const Json& args) = 0;

  // Hands a batch of events to the page in one engine call that dispatches each of them in
  // order. `done` is called once, on the main thread, when the engine has finished with the
  // batch (whether or not it ran); it is never called when this returns an error.
  virtual Status deliver_events(std::string_view webview_label,
                                const std::vector<EventDelivery>& batch,
                                std::function<void()> done) = 0;

  virtual Status create_tray(const TrayConfig& config) = 0;

  // `on_action` is called on the main thread; it must not block.
  virtual Status init_notifications(const NotificationSettings& settings,
                                    std::function<void(const NotificationAction&)> on_action) = 0;
  // Hands the notification to the desktop without waiting for it. `done` is called exactly
  // once, on the main thread, with the outcome (the service's error text on failure or time-out);
  // it may be called before this returns.
  virtual void show_notification(const NotificationRequest& request,
                                 std::function<void(Status)> done) = 0;

  // `on_second_launch` (arguments, working folder) is called on the main thread.
  // `id_namespace` is the product's reversed domain ("com.example"), for a platform whose
  // instance names need more than an id of a single label holds. An exit request releases
  // the claim at once, so that a launch made while this process ends becomes the instance.
  virtual InstanceClaim claim_single_instance(
      const std::string& app_id, const std::string& id_namespace,
      std::function<void(std::vector<std::string>, std::string)> on_second_launch) = 0;
};

}  // namespace korvel::window_shell
