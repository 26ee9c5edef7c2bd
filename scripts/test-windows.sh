#!/usr/bin/env bash
# The Windows stage: builds dnp3.dll for x86-64 and x86 (presets win64 and
# win32; the 32-bit build proves its layout at compile time and checks its
# export table after linking) and runs the 64-bit suite under wine64, then
# plughost.exe against the Linux plughost, all in one wine session in a
# temporary prefix. Needs the debug build's tools
# (build/debug). Skipped when ZYM_WINDOWS_TESTS=0 or wine64 is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ "${ZYM_WINDOWS_TESTS:-1}" = 0 ]; then
  echo "Windows stage skipped (ZYM_WINDOWS_TESTS=0)"
  exit 0
fi
if [ ! -x "$wine" ]; then
  echo "Windows stage skipped (no $wine; scripts/install-deps.sh installs wine64)"
  exit 0
fi

start=$(date +%s)
jobs=$(nproc)
build_jobs=$((jobs + 2))  # as in scripts/test.sh
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$build_jobs"
done
built=$(date +%s)

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$wineserver" -p      # one server for the whole suite
"$wine" wineboot -i >/dev/null 2>&1   # the prefix is made once, before the tests
# A program that fails is run once more (ctest's output shows both runs): in
# a fresh prefix a program has now and then died before its first line (seen
# once with dnp3_receive_test, never twice in a row, never on Linux). Until
# its cause is found this keeps the stage from failing on it; a fault that
# repeats still fails the stage.
ctest --preset win64 -j "$jobs" --repeat until-pass:2
suite=$(date +%s)

# ---- plughost.exe end to end -------------------------------------------------
# plughost.exe with dnp3.dll under wine64 prints what the Linux plughost
# prints: the public captures and a hex dump replayed, the Linux simulator
# polled over loopback TCP (needs both from the debug build).
cmake --build --preset debug -j "$build_jobs" --target plughost outstation-sim >/dev/null
captures=../shared/captures  # beside the repository; a work tree one level deeper finds them too
[ -d "$captures" ] || captures=../../shared/captures
bash tests/tools/plughost-wine.sh "$wine" build/debug build/win64 "$captures"
echo "Windows stage: build $((built - start)) s, wine suite $((suite - built)) s," \
     "plughost.exe end to end $(($(date +%s) - suite)) s"
