#pragma once
// The task behind the bridge command `install_desktop_update`: download the update package from
// the platform's domain into the temporary folder while hashing it, check its digest, start it
// as a silent installer and end the application. Platform-free; runs on a worker thread.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/https_download.h"
#include "shell/update/start_process.h"
#include "window_shell/result.h"

namespace korvel::shell {

struct UpdateEnvironment {
  std::string update_domain;
  // Emits `desktop-update-progress` to every page; its outcome is ignored.
  std::function<void(const nlohmann::json& payload)> emit_progress;
  // Asks the main loop to end the application with `code`.
  std::function<void(int code)> request_exit;
  std::function<window_shell::Status(const std::string& program,
                                     const std::vector<std::string>& args)>
      start_process = start_detached_process;
  net::DownloadOptions download;
  // Requested once the application is ending: the download is abandoned (the partial package
  // stays) and the installer is not started.
  std::stop_token stop;
};

// ok: resolve the call with the JSON string "ok"; otherwise reject it with `text`.
struct UpdateOutcome {
  bool ok = false;
  std::string text;
};

// The text a call gets while another call's download is still running: both would write the one
// package file, so the later call is refused at once and the running one goes on undisturbed.
inline constexpr char kUpdateAlreadyRunningText[] = "更新已在进行中，请稍候";

// The text of a call that gave up because the application is ending; no page receives it.
inline constexpr char kUpdateAbandonedText[] = "应用正在退出，更新已取消";

UpdateOutcome install_desktop_update(const nlohmann::json& args, const UpdateEnvironment& env);

}  // namespace korvel::shell
