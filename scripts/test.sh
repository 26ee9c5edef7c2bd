#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the debug build,
# the ASan + UBSan build, the ThreadSanitizer build, and a short run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
for preset in debug asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh

# Windows: both DLLs cross-built (their build tools come from the debug build
# above), the 64-bit suite run under wine64 in one wine session. Left out
# when ZYM_WINDOWS_TESTS=0 or wine64 is missing.
bash scripts/test-windows.sh
