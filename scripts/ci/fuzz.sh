#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, every library instrumented), replays each
# target's saved crash inputs (fuzz/<target>/regressions/, if any), then fuzzes each target for
# KORVEL_FUZZ_SECONDS (30 by default) from a corpus generated from the client's own data. The
# corpus is kept in the build folder, so a longer run on demand continues where the last one
# stopped:  KORVEL_CI_STAGES=fuzz KORVEL_FUZZ_SECONDS=1800 scripts/test
# A crash leaves its input in <build>/artifacts/<target>/; copy it into fuzz/<target>/regressions/
# once fixed, and every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KORVEL_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${KORVEL_FUZZ_SECONDS:-30}
conformance=$PWD/tests/data/conformance

# folder:executable
targets=(
  url:korvel_url_fuzzer
  acl:korvel_acl_fuzzer
  content:korvel_content_fuzzer
  semver:korvel_semver_fuzzer
  z85:korvel_z85_fuzzer
  bridge:korvel_bridge_fuzzer
  transport:korvel_transport_fuzzer
)
# Extra libFuzzer flags of a target. The bridge target keeps one application across calls (see
# fuzz/bridge/bridge_fuzz.cc), which the per-input leak check would take for a leak on every call;
# its code is leak-checked by the asan stage's unit tests instead.
declare -A extra_flags=([bridge]="-detect_leaks=0")
only=${KORVEL_FUZZ_TARGETS:-}

cmake -S . -B "$build" -G Ninja -DKORVEL_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_BUILD_FUZZ=ON -DKORVEL_BUILD_TESTS=OFF
executables=()
for entry in "${targets[@]}"; do executables+=("${entry#*:}"); done
cmake --build "$build" --target "${executables[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for entry in "${targets[@]}"; do
  folder=${entry%%:*}
  exe="$build/fuzz/$folder/${entry#*:}"
  if [[ -n $only && " $only " != *" $folder "* ]]; then continue; fi
  echo "-- fuzz $folder ($exe, ${seconds} s)"

  regressions="fuzz/$folder/regressions"
  if compgen -G "$regressions/*" >/dev/null; then
    if ! "$exe" ${extra_flags[$folder]:-} "$regressions"/* >"$build/replay-$folder.log" 2>&1; then
      cat "$build/replay-$folder.log"
      echo "fuzz $folder: a saved crash input fails again" >&2
      exit 1
    fi
    grep -E '^Executed' "$build/replay-$folder.log"
  fi

  corpus="$build/corpus/$folder"
  seeds="$build/seeds/$folder"
  artifacts="$build/artifacts/$folder"
  rm -rf "$seeds"
  mkdir -p "$corpus" "$artifacts"
  python3 scripts/ci/fuzz_seeds.py "$folder" "$PWD" "$conformance" "$seeds"
  status=0
  "$exe" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" ${extra_flags[$folder]:-} >"$build/fuzz-$folder.log" 2>&1 ||
    status=$?
  if ((status != 0)); then
    tail -n 80 "$build/fuzz-$folder.log"
    echo "fuzz $folder failed (exit $status); the input is in $artifacts/" >&2
    exit "$status"
  fi
  grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
    "$build/fuzz-$folder.log" || true
done
