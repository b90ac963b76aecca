#include "manifest/app_manifest.h"

#include <stdexcept>
#include <string>

#include "manifest/command_authority.h"
#include "manifest/default_window_icon.h"
#include "manifest/embedded_asset_table.h"
#include "manifest/global_page_scripts.h"
#include "manifest/identity.h"

namespace korvel::manifest {

window_shell::AppConfig build_app_config() {
  window_shell::AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  // Every other member keeps its default: bridge object in every page, no content security
  // policy, no prototype freezing, no isolation, no extra headers, no local-file scheme, no
  // windows or tray from the configuration.
  return config;
}

window_shell::PackageInfo build_package_info(std::string_view name, std::string_view version) {
  const auto semver = net::SemVer::parse(version);
  if (!semver) {
    throw std::runtime_error("the version `" + std::string(version) +
                             "` is not a semantic version");
  }
  return {std::string(name), *semver, std::string(kAuthors), std::string(kDescription)};
}

window_shell::AppManifest build_app_manifest(const EmbeddedAssetTable& table) {
  window_shell::AppManifest manifest;
  manifest.config = build_app_config();
  manifest.assets = &table;
  manifest.package_info = build_package_info(manifest.config.product_name, manifest.config.version);
  manifest.authority = build_command_authority(KORVEL_UPDATE_DOMAIN);
  manifest.default_window_icon = default_window_icon();
  manifest.page_scripts = global_page_scripts();
  return manifest;
}

}  // namespace korvel::manifest
