#pragma once
// Writes the catalogue and the resolved capability as a C++ source of constant tables
// (declared in src/manifest/acl_records.h).

#include <ostream>

#include "model.h"

namespace korvel::tools::acl_gen {

void emit_records(std::ostream& out, const CatalogueDef& catalogue,
                  const ResolvedCapability& resolved);

}  // namespace korvel::tools::acl_gen
