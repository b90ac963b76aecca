#pragma once
// The single-instance guard: the first launch of an application identifier becomes the running
// instance; a later launch hands its arguments and working folder over and ends with status 0.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/plugin.h"

namespace korvel::window_shell {

class SingleInstancePlugin final : public Plugin {
 public:
  // Called on a worker thread of the asynchronous runtime, once for each later launch.
  using Callback =
      std::function<void(App& app, std::vector<std::string> arguments, std::string working_folder)>;
  // How a handed-over launch ends; the process's own exit unless a test says otherwise.
  using Terminate = std::function<void(int code)>;

  // `id_namespace`: the product's reversed domain, see Backend::claim_single_instance.
  SingleInstancePlugin(Callback callback, Terminate terminate, std::string id_namespace);

  std::string_view name() const override { return "single-instance"; }
  Status initialize(App& app) override;

 private:
  Callback callback_;
  Terminate terminate_;
  std::string id_namespace_;
};

}  // namespace korvel::window_shell
