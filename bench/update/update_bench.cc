// Downloads one update package through install_desktop_update (installer start and exit stubbed
// out) and prints one JSON line: bytes, seconds, progress events and the process's peak memory.
//
//   korvel_update_bench URL SHA256 [CA_FILE]
//
// The package lands in TMPDIR as it would for the real command. run_bench.py drives it against
// a loopback server and compares it with curl.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/update/install_desktop_update.h"

namespace {

// VmHWM rather than getrusage: the latter also counts the pages of whatever forked this process.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: korvel_update_bench URL SHA256 [CA_FILE]\n";
    return 2;
  }
  const std::string url = argv[1];
  korvel::shell::UpdateEnvironment env;
  env.update_domain = "localhost";
  if (argc > 3) {
    env.download.extra_ca_file = argv[3];
  }
  std::uint64_t events = 0;
  std::uint64_t downloaded = 0;
  env.emit_progress = [&](const nlohmann::json& payload) {
    // What a real emission costs at least: the payload's text.
    const std::string text = payload.dump();
    ++events;
    downloaded = payload.at("downloaded").get<std::uint64_t>();
    (void)text;
  };
  env.start_process = [](const std::string&, const std::vector<std::string>&) {
    return korvel::window_shell::Status();
  };
  env.request_exit = [](int) {};

  const auto start = std::chrono::steady_clock::now();
  const korvel::shell::UpdateOutcome outcome =
      korvel::shell::install_desktop_update({{"url", url}, {"sha256", argv[2]}}, env);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::cout << nlohmann::json{{"ok", outcome.ok},    {"text", outcome.text},
                              {"bytes", downloaded}, {"seconds", elapsed.count()},
                              {"events", events},    {"peak_rss_kib", peak_resident_kib()}}
                   .dump()
            << std::endl;
  return outcome.ok ? 0 : 1;
}
