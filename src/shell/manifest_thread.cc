/*
 * Runs a caller-supplied manifest builder on a separate pthread with an enlarged stack and blocks
 * until it finishes. A ThreadJob on the caller's stack carries the builder in and the manifest or
 * a failure text out. It is read only after pthread_join, so no lock guards it.
 */
#include "shell/manifest_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace korvel::shell {
namespace {

struct ThreadJob {
  const std::function<window_shell::AppManifest()>* build;
  std::optional<window_shell::AppManifest> manifest;
  std::string failure;
};

void* run_job(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  pthread_setname_np(pthread_self(), "build-manifest");
  try {
    job->manifest = (*job->build)();
  } catch (const std::exception& error) {
    // Every exception is caught here, so none leaves the thread's start function, and its text
    // becomes the returned error.
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

std::string unable_to_create(int code) {
  return std::string("unable to create thread with 8MiB stack: ") + std::strerror(code);
}

}  // namespace

window_shell::Result<window_shell::AppManifest> build_manifest_on_thread(
    const std::function<window_shell::AppManifest()>& build) {
  ThreadJob job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) {
    return window_shell::make_error(unable_to_create(code));
  }
  int code = pthread_attr_setstacksize(&attributes, kManifestThreadStackBytes);
  pthread_t thread{};
  // The thread is created only when setting the stack size succeeded; either failure code reaches
  // the same error below.
  if (code == 0) code = pthread_create(&thread, &attributes, &run_job, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) return window_shell::make_error(unable_to_create(code));
  pthread_join(thread, nullptr);
  if (!job.manifest) {
    return window_shell::make_error(
        "the generated application manifest failed during its "
        "creation: " +
        job.failure);
  }
  return std::move(*job.manifest);
}

}  // namespace korvel::shell
