#include "shell/update/install_desktop_update.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "net/sha256.h"
#include "net/update_host.h"
#include "shell/update/package_file.h"
#include "window_shell/bridge/args.h"

namespace korvel::shell {

namespace {

constexpr std::string_view kCommand = "install_desktop_update";
constexpr std::size_t kDigestTextLength = 64;
constexpr char kInstallerSwitch[] = "/S";

UpdateOutcome failure(std::string text) { return {false, std::move(text)}; }
UpdateOutcome failure(std::string_view prefix, std::string_view error) {
  std::string text(prefix);
  text.append(error);
  return failure(std::move(text));
}

void emit_ignoring_outcome(const UpdateEnvironment& env, const nlohmann::json& payload) {
  if (!env.emit_progress) {
    return;
  }
  try {
    env.emit_progress(payload);
  } catch (...) {
    // A lost progress event never ends the task.
  }
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// At most one download at a time: every call writes the same package file.
class SingleRunClaim {
 public:
  SingleRunClaim() : claimed_(!running().exchange(true)) {}
  ~SingleRunClaim() {
    if (claimed_) {
      running().store(false);
    }
  }
  SingleRunClaim(const SingleRunClaim&) = delete;
  SingleRunClaim& operator=(const SingleRunClaim&) = delete;
  bool claimed() const { return claimed_; }

 private:
  static std::atomic<bool>& running() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool claimed_;
};

// Writes the body to the package file and hashes it in the same pass, reporting each chunk.
class PackageSink : public net::DownloadSink {
 public:
  PackageSink(std::string path, const UpdateEnvironment& env) : path_(std::move(path)), env_(env) {}

  std::optional<std::string> on_head(std::uint64_t total) override {
    total_ = total;
    auto created = PackageFile::create(path_);
    if (!created) {
      return created.error().message;
    }
    file_.emplace(std::move(created).value());
    return std::nullopt;
  }

  std::optional<std::string> on_chunk(std::string_view bytes) override {
    if (auto written = file_->write_all(bytes); !written) {
      return written.error().message;
    }
    hash_.update(bytes);
    downloaded_ += bytes.size();
    emit_ignoring_outcome(env_, {{"downloaded", downloaded_}, {"total", total_}});
    return std::nullopt;
  }

  window_shell::Status close_file() { return file_ ? file_->close() : window_shell::Status(); }
  std::string digest_hex() { return hash_.finish_hex(); }
  std::uint64_t downloaded() const { return downloaded_; }
  std::uint64_t total() const { return total_; }

 private:
  std::string path_;
  const UpdateEnvironment& env_;
  std::optional<PackageFile> file_;
  net::Sha256 hash_;
  std::uint64_t total_ = 0;
  std::uint64_t downloaded_ = 0;
};

std::optional<UpdateOutcome> download_failure(const net::DownloadResult& result) {
  switch (result.stage) {
    case net::DownloadStage::Complete:
      return std::nullopt;
    case net::DownloadStage::Client:
      return failure("无法创建下载连接：", result.error);
    case net::DownloadStage::Request:
      return failure("下载失败：", result.error);
    case net::DownloadStage::HeadRefused:
      return failure("无法写入更新包：", result.error);
    case net::DownloadStage::Body:
      return failure("下载中断：", result.error);
    case net::DownloadStage::ChunkRefused:
      return failure("写入更新包失败：", result.error);
    case net::DownloadStage::Stopped:
      return failure(kUpdateAbandonedText);
  }
  return failure("下载失败：", result.error);
}

// Downloads, checks and starts the package at `address`, a checked update address.
UpdateOutcome download_and_start(const std::string& address, const std::string& expected_digest,
                                 const UpdateEnvironment& env) {
  const std::string path = update_package_path();
  PackageSink sink(path, env);
  net::DownloadOptions options = env.download;
  options.stop = env.stop;
  const net::DownloadResult result = net::https_download(address, options, sink);
  const window_shell::Status closed = sink.close_file();
  if (auto failed = download_failure(result)) {
    return *failed;
  }
  if (!closed) {
    return failure("写入更新包失败：", closed.error().message);
  }
  if (sink.digest_hex() != ascii_lower(expected_digest)) {
    ::unlink(path.c_str());  // a failed deletion changes nothing for the caller
    return failure("安装包校验失败，请重试");
  }

  const std::uint64_t downloaded = sink.downloaded();
  const std::uint64_t total = sink.total() != 0 ? sink.total() : downloaded;
  emit_ignoring_outcome(env,
                        {{"downloaded", downloaded}, {"status", "installing"}, {"total", total}});

  // A user who quit while the package arrived did not agree to an installation.
  if (env.stop.stop_requested()) {
    return failure(kUpdateAbandonedText);
  }
  if (auto started = env.start_process(path, {kInstallerSwitch}); !started) {
    return failure("无法启动安装程序：", started.error().message);
  }
  // The exit is queued before "ok" is handed back, so the page may never see the answer.
  if (env.request_exit) {
    env.request_exit(0);
  }
  return {true, "ok"};
}

}  // namespace

UpdateOutcome install_desktop_update(const nlohmann::json& args, const UpdateEnvironment& env) {
  // Both arguments are read before either is judged.
  auto url = window_shell::read_string_arg(args, kCommand, "url");
  if (!url) {
    return failure(url.error().message);
  }
  auto sha256 = window_shell::read_string_arg(args, kCommand, "sha256");
  if (!sha256) {
    return failure(sha256.error().message);
  }

  // The client is handed the parsed URL's serialisation, never the page's text, so that the
  // host checked here is the host contacted.
  const std::optional<std::string> address =
      net::checked_update_address(url.value(), env.update_domain);
  if (!address) {
    return failure("更新地址不合法");
  }
  if (sha256.value().size() != kDigestTextLength) {
    return failure("安装包校验值不合法");
  }

  SingleRunClaim claim;
  if (!claim.claimed()) {
    return failure(kUpdateAlreadyRunningText);
  }
  try {
    return download_and_start(*address, sha256.value(), env);
  } catch (const std::exception& error) {
    return failure("下载失败：", error.what());
  }
}

}  // namespace korvel::shell
