#!/usr/bin/env bash
# Every unit test under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer.
# Only the unit tests and what they need are built: the GTK backend is proven by the normal stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KORVEL_ASAN_BUILD_DIR:-build-asan}
supp="$PWD/tests/sanitizers"
cmake -S . -B "$build" -G Ninja -DKORVEL_WERROR=ON -DKORVEL_BUILD_TESTS=ON -DKORVEL_SANITIZE=address,undefined
cmake --build "$build" --target korvel_unit_tests
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
ctest --test-dir "$build" -L unit --output-on-failure -j "$(nproc)"
