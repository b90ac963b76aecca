#pragma once
// Settings fixed when the client is built (CMake cache variables); nothing is read at run time.

#include <string>

namespace korvel::shell {

struct ShellSettings {
  std::string portal_url;     // the connection portal that window `main` opens
  std::string update_domain;  // the platform's domain: page origins and update hosts
};

}  // namespace korvel::shell
