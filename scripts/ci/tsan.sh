#!/usr/bin/env bash
# Every unit test under ThreadSanitizer. The cases written to race (clicks and calls from other
# threads, progress events from many tasks, second launches during start-up) are also labelled
# "concurrency": KORVEL_TSAN_LABEL=concurrency runs only them, for a quick look.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KORVEL_TSAN_BUILD_DIR:-build-tsan}
supp="$PWD/tests/sanitizers"
cmake -S . -B "$build" -G Ninja -DKORVEL_WERROR=ON -DKORVEL_BUILD_TESTS=ON -DKORVEL_SANITIZE=thread
cmake --build "$build" --target korvel_unit_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
ctest --test-dir "$build" -L "${KORVEL_TSAN_LABEL:-unit}" --output-on-failure -j "$(nproc)"
