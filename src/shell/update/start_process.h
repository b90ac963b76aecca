#pragma once
// Starting a program that outlives the shell.

#include <string>
#include <vector>

#include "window_shell/result.h"

namespace korvel::shell {

// Starts `program` (a path, not searched for) with `args`, the shell's standard streams,
// working folder and environment; never waits for it and keeps no handle. Fails with the
// system's text when the program cannot be executed.
window_shell::Status start_detached_process(const std::string& program,
                                            const std::vector<std::string>& args);

}  // namespace korvel::shell
