/*
 * Builds an application over the recording backend for tests. test_manifest gives a fixed product
 * config, the command authority for "korvel.example" and two page scripts. window_config makes a
 * labelled window config. build_test_app creates the backend and keeps a raw pointer to it. It
 * then lets the caller adjust the builder and builds the app from the manifest.
 */
#pragma once
// An application over the recording backend, built on the test's thread (its main thread).

#include <functional>
#include <memory>

#include "manifest/command_authority.h"
#include "window_shell/app.h"
#include "window_shell/fake/fake_backend.h"

namespace korvel::testing {

inline window_shell::AppManifest test_manifest() {
  window_shell::AppManifest manifest;
  manifest.config.product_name = "岱霖数字云";
  manifest.config.version = "1.1.6";
  manifest.config.identifier = "com.korvel.desktop";
  manifest.authority = manifest::build_command_authority("korvel.example");
  manifest.page_scripts = {"/* page api */", "/* notification api */"};
  return manifest;
}

inline window_shell::WindowConfig window_config(std::string label, std::string url) {
  window_shell::WindowConfig config;
  config.label = std::move(label);
  config.url = std::move(url);
  return config;
}

struct TestApp {
  window_shell::FakeBackend* fake = nullptr;
  std::unique_ptr<window_shell::App> app;
};

inline TestApp build_test_app(
    const std::function<void(window_shell::Builder&)>& configure = nullptr,
    window_shell::AppManifest manifest = test_manifest()) {
  auto backend = std::make_unique<window_shell::FakeBackend>();
  TestApp result;
  // The pointer is taken before the backend is moved into the builder, which then owns it.
  result.fake = backend.get();
  auto builder = window_shell::Builder::create(std::move(backend));
  // This assumes Builder::create succeeded, because value() is read without a check.
  if (configure) configure(builder.value());
  auto app = std::move(builder.value()).build(std::move(manifest));
  // If the build fails, app stays null and only fake is set.
  if (app) result.app = std::move(app).value();
  return result;
}

}  // namespace korvel::testing
