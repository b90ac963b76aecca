#include "net/https_download.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/c_callback_fence.h"
#include "net/http_status.h"

namespace korvel::net {

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// libcurl's global set-up is not safe to race with another thread's first handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_error_status(long status) { return status >= 400 && status <= 599; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A header line "Location: <value>" whose value is not blank: libcurl follows exactly those.
bool is_location_line(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (!starts_with_ignoring_case(line, kName)) {
    return false;
  }
  return line.substr(kName.size()).find_first_not_of(" \t\r\n") != std::string_view::npos;
}

bool is_end_of_head(std::string_view line) { return line == "\r\n" || line == "\n"; }

// One transfer's view of the responses libcurl reports. libcurl passes a head to the header
// callback line by line, redirects and interim responses included, and gives the body of the
// final response only to the write callback.
class Transfer {
 public:
  Transfer(CURL* easy, DownloadSink& sink, std::stop_token stop)
      : easy_(easy), sink_(sink), stop_(std::move(stop)) {}

  // libcurl stops a transfer whose callback takes fewer bytes than it was given.
  static size_t header_callback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    return fence_c_callback(
        [&] { return transfer->on_header_line(std::string_view(data, size * count)); },
        [&](const char* what) -> size_t {
          transfer->fail(DownloadStage::Request, what);
          return 0;
        });
  }
  static size_t write_callback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    return fence_c_callback([&] { return transfer->on_body(std::string_view(data, size * count)); },
                            [&](const char* what) -> size_t {
                              transfer->fail(DownloadStage::ChunkRefused, what);
                              return CURL_WRITEFUNC_ERROR;
                            });
  }
  // libcurl calls it at least once a second, also while the peer sends nothing; a non-zero
  // answer ends the transfer.
  static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->stop_.stop_requested() ? 1 : 0;
  }

  DownloadResult finish(CURLcode code, const char* error_buffer);

 private:
  size_t on_header_line(std::string_view line) noexcept;
  size_t on_body(std::string_view bytes) noexcept;
  void on_end_of_head();
  // Tests the final status and opens the sink; false when the transfer must stop.
  bool deliver_head();
  long response_code() const;
  std::uint64_t declared_length() const;
  void fail(DownloadStage stage, std::string error) {
    if (!failure_) failure_ = DownloadResult{stage, std::move(error)};
  }

  CURL* easy_;
  DownloadSink& sink_;
  std::stop_token stop_;
  bool location_in_head_ = false;
  bool final_head_seen_ = false;
  bool head_delivered_ = false;
  std::optional<DownloadResult> failure_;
};

size_t Transfer::on_header_line(std::string_view line) noexcept {
  const size_t accepted = line.size();
  if (final_head_seen_) {
    return accepted;  // trailers of a chunked body
  }
  if (starts_with_ignoring_case(line, "HTTP/")) {
    location_in_head_ = false;
  } else if (is_location_line(line)) {
    location_in_head_ = true;
  } else if (is_end_of_head(line)) {
    try {
      on_end_of_head();
    } catch (const std::exception& error) {
      fail(DownloadStage::Request, error.what());
    }
  }
  return failure_ ? 0 : accepted;
}

void Transfer::on_end_of_head() {
  const long status = response_code();
  if (status < 200) {
    return;  // an interim response; the real one follows
  }
  if (status >= 300 && status < 400 && location_in_head_) {
    return;  // libcurl follows it, or fails with too many redirects
  }
  final_head_seen_ = true;
  if (is_error_status(status)) {
    // Stop before the error page's body: there is nothing to keep from it.
    fail(DownloadStage::Request, "the server answered with " + describe_http_status(status));
  }
}

size_t Transfer::on_body(std::string_view bytes) noexcept {
  try {
    if (!head_delivered_ && !deliver_head()) {
      return CURL_WRITEFUNC_ERROR;
    }
    if (bytes.empty()) {
      return 0;  // libcurl may report an empty body as one empty piece
    }
    if (auto refusal = sink_.on_chunk(bytes)) {
      fail(DownloadStage::ChunkRefused, std::move(*refusal));
      return CURL_WRITEFUNC_ERROR;
    }
    return bytes.size();
  } catch (const std::exception& error) {
    // Nothing may unwind through libcurl's frames.
    fail(DownloadStage::ChunkRefused, error.what());
    return CURL_WRITEFUNC_ERROR;
  }
}

bool Transfer::deliver_head() {
  head_delivered_ = true;
  const long status = response_code();
  if (is_error_status(status)) {
    fail(DownloadStage::Request, "the server answered with " + describe_http_status(status));
    return false;
  }
  if (auto refusal = sink_.on_head(declared_length())) {
    fail(DownloadStage::HeadRefused, std::move(*refusal));
    return false;
  }
  return true;
}

long Transfer::response_code() const {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::uint64_t Transfer::declared_length() const {
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

DownloadResult Transfer::finish(CURLcode code, const char* error_buffer) {
  if (code == CURLE_ABORTED_BY_CALLBACK && stop_.stop_requested()) {
    return {DownloadStage::Stopped, "the download was abandoned"};
  }
  if (failure_) {
    return *failure_;
  }
  if (code == CURLE_OK) {
    // An empty body never reaches the write callback.
    if (!head_delivered_ && !deliver_head()) {
      return *failure_;
    }
    return {};
  }
  std::string error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  if (!final_head_seen_) {
    return {DownloadStage::Request, std::move(error)};
  }
  // The head arrived and the body broke off before its first byte: the package file is still
  // created, as it would have been for a body that broke off later.
  if (!head_delivered_ && !deliver_head()) {
    return *failure_;
  }
  return {DownloadStage::Body, std::move(error)};
}

template <typename Value>
bool set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

bool configure(CURL* easy, const std::string& url, const DownloadOptions& options,
               Transfer& transfer, char* error_buffer) {
  bool ok =
      set(easy, CURLOPT_ERRORBUFFER, error_buffer) && set(easy, CURLOPT_URL, url.c_str()) &&
      set(easy, CURLOPT_HTTPGET, 1L) && set(easy, CURLOPT_NOSIGNAL, 1L) &&
      // libcurl applies this list to redirects too: the https-only rule for the first
      // request is enforced in https_download itself.
      set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
      set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
      set(easy, CURLOPT_FOLLOWLOCATION, 1L) &&
      set(easy, CURLOPT_MAXREDIRS, options.max_redirects) &&
      set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())) &&
      set(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.overall_timeout.count())) &&
      set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
      set(easy, CURLOPT_HEADERFUNCTION, &Transfer::header_callback) &&
      set(easy, CURLOPT_HEADERDATA, &transfer) &&
      set(easy, CURLOPT_WRITEFUNCTION, &Transfer::write_callback) &&
      set(easy, CURLOPT_WRITEDATA, &transfer) && set(easy, CURLOPT_NOPROGRESS, 0L) &&
      set(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_callback) &&
      set(easy, CURLOPT_XFERINFODATA, &transfer);
  if (ok && options.extra_ca_file) {
    ok = set(easy, CURLOPT_CAINFO, options.extra_ca_file->c_str());
  }
  return ok;
}

}  // namespace

DownloadResult https_download(const std::string& url, const DownloadOptions& options,
                              DownloadSink& sink) {
  if (!url.starts_with("https://")) {
    return {DownloadStage::Request, "only https addresses are downloaded"};
  }
  if (options.stop.stop_requested()) {
    return {DownloadStage::Stopped, "the download was abandoned"};
  }
  init_curl_once();
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    return {DownloadStage::Client, "the HTTP client could not be initialised"};
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer(easy.get(), sink, options.stop);
  if (!configure(easy.get(), url, options, transfer, error_buffer)) {
    const std::string error =
        error_buffer[0] != '\0' ? error_buffer : "the HTTP client does not support HTTPS";
    return {DownloadStage::Client, error};
  }
  const CURLcode code = curl_easy_perform(easy.get());
  return transfer.finish(code, error_buffer);
}

}  // namespace korvel::net
