#pragma once
// One command authority built the way the client builds it, shared by the tests of this folder.

#include "window_shell/acl/command_authority.h"

namespace korvel::acl_test {

inline constexpr const char* kTestDomain = "korvel.example";

const window_shell::acl::CommandAuthority& authority();

}  // namespace korvel::acl_test
