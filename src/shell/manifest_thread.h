#pragma once
// The manifest is built on a thread of its own with an 8 MiB stack, which the main thread joins.

#include <cstddef>
#include <functional>

#include "window_shell/context.h"
#include "window_shell/result.h"

namespace korvel::shell {

inline constexpr std::size_t kManifestThreadStackBytes = 8 * 1024 * 1024;

// Runs `build` on that thread. The error text is the fatal message: the thread could not be
// created, or building the manifest failed.
window_shell::Result<window_shell::AppManifest> build_manifest_on_thread(
    const std::function<window_shell::AppManifest()>& build);

}  // namespace korvel::shell
