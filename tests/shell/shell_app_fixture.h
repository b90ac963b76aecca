#pragma once
// The shell built over the recording backend, exactly as the client starts it, up to the loop.

#include <memory>

#include "shell/shell_main.h"
#include "support/test_app.h"

namespace korvel::testing {

struct ShellApp {
  window_shell::FakeBackend* fake = nullptr;
  std::unique_ptr<window_shell::App> app;
  std::vector<int> terminations;

  explicit ShellApp(shell::ShellSettings settings = {"https://portal.korvel.example/",
                                                     "korvel.example"},
                    window_shell::InstanceRole role = window_shell::InstanceRole::Primary,
                    std::optional<window_shell::IconView> icon = std::nullopt) {
    auto backend = std::make_unique<window_shell::FakeBackend>();
    backend->instance_claim.role = role;
    fake = backend.get();
    shell::ShellParts parts;
    parts.backend = std::move(backend);
    parts.settings = std::move(settings);
    parts.build_manifest = [icon] {
      auto manifest = test_manifest();
      manifest.default_window_icon = icon;
      return manifest;
    };
    parts.terminate = [this](int code) { terminations.push_back(code); };
    auto built = shell::build_shell_app(std::move(parts));
    if (built) app = std::move(built).value();
  }

  // The loop's ready event: runs the setup hook.
  void ready() { fake->client().on_ready(); }
};

}  // namespace korvel::testing
