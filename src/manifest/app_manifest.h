#pragma once
// Assembles the application's whole built-in manifest. Runs once, on the manifest thread.

#include <string_view>

#include "window_shell/context.h"

namespace korvel::manifest {

class EmbeddedAssetTable;

// The configuration record: identity, start-up switches and build inputs.
window_shell::AppConfig build_app_config();
// Package information from the identity; fails when the version is not a semantic version.
window_shell::PackageInfo build_package_info(std::string_view name, std::string_view version);

// Throws std::runtime_error when a check fails (the version text, a grant pattern); the
// manifest thread turns that into the start-up failure.
window_shell::AppManifest build_app_manifest(const EmbeddedAssetTable& table);

}  // namespace korvel::manifest
