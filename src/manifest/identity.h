/*
 * These constant identity strings are copied into the manifest by build_app_config and
 * build_package_info; kVersion must parse as a semantic version.
 */
#pragma once
// The client's built-in identity.

#include <string_view>

namespace korvel::manifest {

inline constexpr std::string_view kProductName = "岱霖数字云";
inline constexpr std::string_view kVersion = "1.1.6";
inline constexpr std::string_view kIdentifier = "com.korvel.desktop";
inline constexpr std::string_view kAuthors = "KORVEL";
inline constexpr std::string_view kDescription = "KORVEL Cloud Desktop";

}  // namespace korvel::manifest
