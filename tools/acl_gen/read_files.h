#pragma once
// Reads and checks the permission files and the capability; throws std::runtime_error naming the
// file and the fault, which fails the build.

#include <filesystem>
#include <vector>

#include "model.h"

namespace korvel::tools::acl_gen {

CatalogueDef read_catalogue(const std::vector<std::filesystem::path>& permission_files);
CapabilityDef read_capability(const std::filesystem::path& file);

}  // namespace korvel::tools::acl_gen
