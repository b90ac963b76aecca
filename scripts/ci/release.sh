#!/usr/bin/env bash
# The Release configuration, as packagers and users build it: everything compiles warning-free at
# -O3 (warnings are errors here), and the packaging tests check the Debian package built from it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KORVEL_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DKORVEL_WERROR=ON -DKORVEL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
exec dbus-run-session --config-file=tests/e2e/session-bus.conf -- \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$build" -L packaging --output-on-failure -j "$(nproc)"
