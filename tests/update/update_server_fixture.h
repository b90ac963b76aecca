#pragma once
// The loopback HTTPS server of the update tests (update_server.py), started once per test process
// with a test CA of its own, and the per-test surroundings of an update call.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/update/install_desktop_update.h"

namespace korvel::shell::testing {

class UpdateServer {
 public:
  // The process's server, started on first use; check ok() before using it.
  static UpdateServer& shared();
  ~UpdateServer();

  bool ok() const { return https_port_ != 0; }
  const std::string& failure() const { return failure_; }
  const std::string& ca_file() const { return ca_file_; }
  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  // Request targets the server has received so far, in order.
  std::vector<std::string> requests() const;

 private:
  UpdateServer();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int https_port_ = 0;
  int http_port_ = 0;
  std::string ca_file_;
  std::string log_file_;
  std::string failure_;
};

// The bytes the server sends for a body of `size` bytes.
std::string package_body(std::size_t size);

// A test of install_desktop_update against the shared server, in a temporary folder of its own
// as TMPDIR, with the installer start and the exit request recorded instead of carried out.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string url(const std::string& target, const std::string& host = "localhost") const;
  UpdateOutcome run(const std::string& url, const std::string& sha256);
  std::string package_path() const;
  bool package_exists() const;
  std::string read_package() const;
  void write_package(const std::string& bytes) const;
  std::vector<std::string> requests() const { return server_->requests(); }
  std::vector<nlohmann::json> events() const;
  // What happened after the download, in order: "installing", "start <program> <args...>",
  // "exit <code>".
  std::vector<std::string> steps() const;

  UpdateServer* server_ = nullptr;
  std::filesystem::path temp_folder_;
  UpdateEnvironment env_;

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> events_;
  std::vector<std::string> steps_;
};

}  // namespace korvel::shell::testing
