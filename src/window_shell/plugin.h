#pragma once
// A platform component added to the application builder, initialised in the order it was added.

#include <string_view>

#include "window_shell/result.h"

namespace korvel::window_shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs while the application is built; an error fails the build.
  virtual Status initialize(App& app) = 0;
};

}  // namespace korvel::window_shell
