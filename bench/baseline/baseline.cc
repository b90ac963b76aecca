// The bare engine, the yardstick for the whole-program benchmarks: one GTK window with one web
// view that loads the address it is given, and the cheapest round trips the engine offers to a
// page. Nothing of the client is linked in.
//
//   korvel_bench_baseline URL [CONTENT_FILE]
//
// What a page can reach:
//   window.webkit.messageHandlers.echo.postMessage(text)  -> resolves with the version text
//   fetch("bench-echo://localhost/<any>", {method: "POST"}) -> the version as JSON text
//   fetch("bench-echo://localhost/content")                -> CONTENT_FILE's bytes (read once)
// The window is 1280 x 800 without decorations, as the client's main window is, so the two
// paint the same area. Closing the window ends the program.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr char kEchoScheme[] = "bench-echo";
// The client's version, so that both programs answer the benchmark page's call alike.
constexpr char kVersion[] = KORVEL_VERSION;
constexpr char kVersionJson[] = "\"" KORVEL_VERSION "\"";

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct BytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// Bytes served at bench-echo://localhost/content; empty without a content file.
BytesPtr& content_bytes() {
  static BytesPtr bytes(g_bytes_new_static("", 0));
  return bytes;
}

bool load_content(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  content_bytes().reset(g_bytes_new(text.data(), text.size()));
  return true;
}

// The echo: the same text the client's desktop_version answers, as a JavaScript string.
gboolean on_echo_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer) {
  GObjectPtr<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(message), kVersion));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

void finish(WebKitURISchemeRequest* request, GBytes* body, const char* type) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  // With headers of its own the answer must name its type among them as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  const char* origin =
      soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin ? origin : "*");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_echo_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && g_strcmp0(path, "/content") == 0) {
    finish(request, content_bytes().get(), "text/javascript");
    return;
  }
  // Drains the request body as a bridge call's body would be read, then answers.
  if (GObjectPtr<GInputStream> body{webkit_uri_scheme_request_get_http_body(request)}) {
    char chunk[16 * 1024];
    while (g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, nullptr) > 0) {
    }
  }
  BytesPtr answer(g_bytes_new_static(kVersionJson, sizeof kVersionJson - 1));
  finish(request, answer.get(), "application/json");
}

void register_echo_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kEchoScheme, on_echo_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kEchoScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEchoScheme);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: korvel_bench_baseline URL [CONTENT_FILE]\n");
    return 2;
  }
  if (argc == 3 && !load_content(argv[2])) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  register_echo_scheme(context);

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-with-reply-received::echo", G_CALLBACK(on_echo_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "echo", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The view holds its own reference to the manager.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", scripts, nullptr));
  g_object_unref(scripts);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
