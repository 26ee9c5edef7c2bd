#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the debug build,
# the ASan + UBSan build, the ThreadSanitizer build, and a short run of every
# fuzz target. Every stage uses as many processors as the machine has
# (nproc) and says at its end how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
stage_start=$start
stage_done() {
  local now
  now=$(date +%s)
  echo "== stage $1: $((now - stage_start)) s (total $((now - start)) s)"
  stage_start=$now
}

bash scripts/install-deps.sh
stage_done install-deps

# Two compile jobs more than processors: a job waiting for the disk or the
# linker leaves its processor to another. Twice as many tests as processors:
# most of the tests that start programs wait for them (a poll interval, a
# broker, a browser) more than they compute, and each waits for what it
# needs, not for a fixed time.
build_jobs=$(($(nproc) + 2))
test_jobs=$((2 * $(nproc)))
for preset in debug asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$build_jobs"
  stage_done "$preset build"
  ctest --preset "$preset" -j "$test_jobs"
  stage_done "$preset tests"
done

FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh
stage_done fuzz

# Windows: both DLLs cross-built (their build tools come from the debug build
# above), the 64-bit suite run under wine64 in one wine session. Left out
# when ZYM_WINDOWS_TESTS=0 or wine64 is missing.
bash scripts/test-windows.sh
stage_done windows
