#pragma once
// What the application hands to the window shell when it is built: its identity, switches,
// content provider, icon, command authority and page scripts. Immutable once built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/semver.h"
#include "window_shell/acl/command_authority.h"
#include "window_shell/asset_source.h"
#include "window_shell/backend.h"

namespace korvel::window_shell {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Start-up switches.
  bool global_page_scripts = true;                     // the bridge object is put into every page
  std::optional<std::string> content_security_policy;  // none
  bool freeze_prototype = false;
  bool isolation = false;
  std::vector<std::pair<std::string, std::string>> extra_security_headers;  // none
  bool asset_protocol = false;        // no scheme serves local files
  std::vector<WindowConfig> windows;  // none: the setup hook creates the only window
  bool tray_from_config = false;
  // Build inputs, recorded for completeness; nothing at run time reads them.
  std::string frontend_dist = "../dist";
  std::vector<std::string> bundle_icons = {"icons/icon.icns"};
};

struct PackageInfo {
  std::string name;
  net::SemVer version;
  std::string authors;
  std::string description;
};

struct AppManifest {
  AppConfig config;
  const AssetSource* assets = nullptr;  // static data of the program
  std::optional<IconView> default_window_icon;
  std::optional<IconView> app_icon;   // none
  std::optional<IconView> tray_icon;  // none
  PackageInfo package_info;
  acl::CommandAuthority authority;
  std::vector<std::string_view> page_scripts;
};

}  // namespace korvel::window_shell
