// korvel-desktop: the KORVEL desktop client.

#include <cstdlib>
#include <string>
#include <vector>

#include "main/platform_backend.h"
#include "manifest/app_manifest.h"
#include "manifest/embedded_asset_table.h"
#include "shell/shell_main.h"

int main(int argc, char** argv) {
  korvel::shell::ShellParts parts;
  parts.backend = korvel::main::make_platform_backend();
  parts.settings = {KORVEL_PORTAL_URL, KORVEL_UPDATE_DOMAIN};
  parts.argv.assign(argv, argv + argc);
  // The manifest is handed over as a callable, not built here; any std::runtime_error from its
  // checks is thrown wherever the shell invokes it.
  parts.build_manifest = [] {
    return korvel::manifest::build_app_manifest(korvel::manifest::embedded_asset_table());
  };
  const int status = korvel::shell::run_shell(std::move(parts));
  // The shell's status becomes the process exit code.
  std::exit(status);
}
