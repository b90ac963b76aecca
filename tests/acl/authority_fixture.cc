/*
 * Builds the command authority for the test domain once, on first use, and returns that same
 * instance to every caller.
 */
#include "authority_fixture.h"

#include "manifest/command_authority.h"

namespace korvel::acl_test {

const window_shell::acl::CommandAuthority& authority() {
  static const window_shell::acl::CommandAuthority built =
      manifest::build_command_authority(kTestDomain);
  return built;
}

}  // namespace korvel::acl_test
