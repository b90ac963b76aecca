#pragma once
// UTS #46 mapping changes newer than the Unicode data of the ICU this program links (Debian 12's
// ICU 72 carries Unicode 15.0). Browsers follow the current table; hosts must come out the same.

#include <string>
#include <string_view>

namespace korvel::net::url_detail {

// Applies the newer table's "mapped" and "ignored" entries for code points ICU 72 still calls
// disallowed, before the rest of UTS #46 processing runs in ICU. `domain` is well-formed UTF-8.
std::string apply_newer_idna_mappings(std::string_view domain);

}  // namespace korvel::net::url_detail
