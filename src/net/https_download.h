#pragma once
// A streaming HTTPS GET: the body is handed to a sink chunk by chunk as it arrives, so memory
// stays bounded by one received chunk however large the body is.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace korvel::net {

struct DownloadOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(20)};
  // From the start of the request until the last byte of the body.
  std::chrono::milliseconds overall_timeout{std::chrono::seconds(900)};
  long max_redirects = 10;
  // Trust this PEM bundle as well as the system's; only tests set it.
  std::optional<std::string> extra_ca_file;
  // Once stop is requested the transfer is abandoned within about a second, whatever stage it
  // is in; what the sink received so far stays with the sink.
  std::stop_token stop;
};

// Receives the final response. A returned text aborts the transfer with that text as the error.
class DownloadSink {
 public:
  virtual ~DownloadSink() = default;
  // The final response head arrived with an accepted status. `total` is the declared body length,
  // 0 when none is declared. Called exactly once before any chunk, also for an empty body.
  virtual std::optional<std::string> on_head(std::uint64_t total) = 0;
  // A non-empty piece of the body, borrowed for the duration of the call.
  virtual std::optional<std::string> on_chunk(std::string_view bytes) = 0;
};

// Where a download ended; every stage but Complete carries an error text.
enum class DownloadStage {
  Complete,
  Client,        // the client could not be set up
  Request,       // no final response head: connection, TLS, time-out, redirects, or status 400-599
  HeadRefused,   // the sink refused the head
  Body,          // the body could not be read to its end
  ChunkRefused,  // the sink refused a chunk
  Stopped,       // abandoned because stop was requested
};

struct DownloadResult {
  DownloadStage stage = DownloadStage::Complete;
  std::string error;

  bool ok() const { return stage == DownloadStage::Complete; }
};

// GETs `url` (an absolute https URL in its WHATWG serialisation, so the scheme is lower case) and
// streams the final response's body into `sink`. Redirects go to http or https only; proxies come
// from the environment; credentials in the URL are sent as basic authorization. Blocks the calling
// thread; thread-safe.
DownloadResult https_download(const std::string& url, const DownloadOptions& options,
                              DownloadSink& sink);

}  // namespace korvel::net
