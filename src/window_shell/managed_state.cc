/*
 * Turns a type_info into a readable name for the managed-state store's abort message, demangling
 * through the Itanium C++ ABI and falling back to the raw mangled name.
 */
#include "window_shell/managed_state.h"

#include <cxxabi.h>

namespace korvel::window_shell {

std::string readable_type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace korvel::window_shell
