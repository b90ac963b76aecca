#pragma once
// Checks every reference of the catalogue and expands the capability into command keys.

#include "model.h"

namespace korvel::tools::acl_gen {

// Throws std::runtime_error when a set member or a capability permission names nothing.
void check_references(const CatalogueDef& catalogue);
ResolvedCapability resolve_capability(const CatalogueDef& catalogue, CapabilityDef capability);

}  // namespace korvel::tools::acl_gen
