/*
 * Runs the loopback update server once per test process and sets up each update test around it.
 * The server is a Python script started with fork and exec; it reports its ports, CA file and
 * request log as one JSON line on its stdout pipe. Its destructor stops it with SIGTERM and
 * removes its folder. Each UpdateTest gives install_desktop_update its own TMPDIR and no proxy
 * variables. It replaces the progress, process-start and exit callbacks with recorders that append
 * to vectors shared with the accessors under one mutex.
 */
#include "update_server_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace korvel::shell::testing {

namespace {

// An empty path means mkdtemp failed; callers treat empty as failure.
std::filesystem::path make_temp_folder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  return pattern;
}

// Reads one byte at a time so nothing past the newline is consumed. It stops at the newline, at
// end of file or on a read error, and returns what it has, which is empty if the child exited
// silently.
std::string read_line(int descriptor) {
  std::string line;
  char c = 0;
  while (::read(descriptor, &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  return line;
}

}  // namespace

// The function-local static is built on the first call and destroyed at process exit, which is
// what stops the server.
UpdateServer& UpdateServer::shared() {
  static UpdateServer server;
  return server;
}

UpdateServer::UpdateServer() : folder_(make_temp_folder("korvel-update-server-")) {
  int pipe_ends[2];
  // Returning early leaves https_port_ at 0, so ok() reports false and failure() gives the reason.
  if (folder_.empty() || ::pipe(pipe_ends) != 0) {
    failure_ = "no temporary folder or pipe for the server";
    return;
  }
  const std::string script = KORVEL_SOURCE_DIR "/tests/update/update_server.py";
  const std::string folder = folder_.string();
  pid_ = ::fork();
  // In the child, PR_SET_PDEATHSIG kills the server if the test process dies. Its stdout becomes
  // the pipe's write end. _exit(127) runs only when exec fails; the parent then reads EOF and gets
  // an empty line.
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::execlp("python3", "python3", script.c_str(), "--dir", folder.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  // The parent closed its copy of the write end just before this, so the read ends with EOF once
  // the child is gone rather than blocking forever.
  const std::string line = read_line(pipe_ends[0]);
  ::close(pipe_ends[0]);
  // Parsing without exceptions turns a malformed line into a discarded value, which fails
  // is_object.
  const auto ready = nlohmann::json::parse(line, nullptr, false);
  if (!ready.is_object()) {
    failure_ = "the server did not start: '" + line + "'";
    return;
  }
  // at() throws if any of https, http, ca or log is missing from the ready line.
  https_port_ = ready.at("https").get<int>();
  http_port_ = ready.at("http").get<int>();
  ca_file_ = ready.at("ca").get<std::string>();
  log_file_ = ready.at("log").get<std::string>();
}

// pid_ stays -1 when no fork happened; waitpid reaps the terminated child.
UpdateServer::~UpdateServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing, including when folder_ is empty.
  std::filesystem::remove_all(folder_, ignored);
}

// Each line of the server's log is one request target. A missing log yields an empty list.
std::vector<std::string> UpdateServer::requests() const {
  std::ifstream log(log_file_);
  std::vector<std::string> targets;
  for (std::string line; std::getline(log, line);) {
    targets.push_back(line);
  }
  return targets;
}

// Byte i is i % 251, so byte 250 is 250, byte 251 wraps to 0 and byte 252 is 1.
std::string package_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    body[i] = static_cast<char>(i % 251);
  }
  return body;
}

void UpdateTest::SetUp() {
  server_ = &UpdateServer::shared();
  // ASSERT in SetUp ends the test before the body runs.
  ASSERT_TRUE(server_->ok()) << server_->failure();
  temp_folder_ = make_temp_folder("korvel-update-test-");
  ASSERT_FALSE(temp_folder_.empty());
  ::setenv("TMPDIR", temp_folder_.c_str(), 1);
  // The loopback server must be reached directly whatever proxy the machine names.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }

  env_.update_domain = "localhost";
  // The server's certificate comes from its own test CA, so downloads must trust that file as
  // well.
  env_.download.extra_ca_file = server_->ca_file();
  // The callbacks and the accessors share events_ and steps_, so every access takes mutex_. A
  // payload carrying "status" is also recorded as the step "installing".
  env_.emit_progress = [this](const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(payload);
    if (payload.contains("status")) {
      steps_.push_back("installing");
    }
  };
  // Records the program and its arguments, separated by spaces, instead of starting anything, and
  // returns a default-constructed Status.
  env_.start_process = [this](const std::string& program, const std::vector<std::string>& args) {
    std::lock_guard lock(mutex_);
    std::string step = "start " + program;
    for (const std::string& arg : args) {
      step += " " + arg;
    }
    steps_.push_back(step);
    return window_shell::Status();
  };
  env_.request_exit = [this](int code) {
    std::lock_guard lock(mutex_);
    steps_.push_back("exit " + std::to_string(code));
  };
}

void UpdateTest::TearDown() {
  ::unsetenv("TMPDIR");
  std::error_code ignored;
  std::filesystem::remove_all(temp_folder_, ignored);
}

std::string UpdateTest::url(const std::string& target, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(server_->https_port()) + target;
}

// The update request is a JSON object holding only "url" and "sha256".
UpdateOutcome UpdateTest::run(const std::string& url, const std::string& sha256) {
  return install_desktop_update({{"url", url}, {"sha256", sha256}}, env_);
}

std::string UpdateTest::package_path() const {
  return (temp_folder_ / "korvel-desktop-update.exe").string();
}

// A link at the name does not count as a package, because symlink_status does not follow it.
bool UpdateTest::package_exists() const {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(package_path()));
}

std::string UpdateTest::read_package() const {
  std::ifstream file(package_path(), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void UpdateTest::write_package(const std::string& bytes) const {
  std::ofstream(package_path(), std::ios::binary) << bytes;
}

// Returns a copy taken under the lock, so callers never read while a callback appends.
std::vector<nlohmann::json> UpdateTest::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> UpdateTest::steps() const {
  std::lock_guard lock(mutex_);
  return steps_;
}

}  // namespace korvel::shell::testing
