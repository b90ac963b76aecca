#!/usr/bin/env bash
# Builds the client and runs every test, unit and end-to-end, under Xvfb and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DKORVEL_WERROR=ON -DKORVEL_BUILD_TESTS=ON
cmake --build "$build"
exec dbus-run-session --config-file=tests/e2e/session-bus.conf -- \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
