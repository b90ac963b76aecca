#include "shell/update/start_process.h"

#include <signal.h>
#include <spawn.h>

#include <memory>

#include "shell/update/package_file.h"

extern char** environ;

namespace korvel::shell {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

window_shell::Status start_detached_process(const std::string& program,
                                            const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // Only the standard streams are the program's to inherit; descriptors the shell opened without
  // close-on-exec (sockets, the bus) must not leak into it.
  FileActions file_actions;
  posix_spawn_file_actions_addclosefrom_np(&file_actions.actions, 3);
  // The calling worker thread may block signals; the program starts with none blocked.
  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attributes.attributes, &no_signals);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  // glibc reports a failed exec (no execute permission, not a program) as this call's result.
  const int error = posix_spawn(&child, program.c_str(), &file_actions.actions,
                                &attributes.attributes, argv.data(), environ);
  if (error != 0) {
    return window_shell::make_error(system_error_text(error));
  }
  return {};
}

}  // namespace korvel::shell
