#pragma once
// Reads and checks the permission files and the capability; throws std::runtime_error naming the
// file and the fault, which fails the build. Unknown fields are faults, so a misspelling cannot
// silently change what a page may call.
//
// A permission file (one manifest):
//   "manifest":    its key ("core:window", "__app-acl__")
//   "family":      for window-shell families: command keys become "plugin:<family>|<command>"
//   "commands":    command names; each gets allow-<name> and deny-<name> ("_" written "-")
//   "permissions": explicit ones, [{"identifier", "allow": [...]} or {"identifier", "deny": [...]}]
//   "default":     members of the default set, in order: bare ids or "manifest:id"
//   "sets":        further sets, [{"identifier", "description", "permissions": [...]}]
// The capability: "identifier", "description", "windows", "webviews", "local" (the embedded
// content may call), "remote" (pattern texts, "{update_domain}" filled in at start-up) and
// "permissions" (bare ids name the application's own manifest).

#include <filesystem>
#include <vector>

#include "model.h"

namespace korvel::tools::acl_gen {

CatalogueDef read_catalogue(const std::vector<std::filesystem::path>& permission_files);
CapabilityDef read_capability(const std::filesystem::path& file);

}  // namespace korvel::tools::acl_gen
