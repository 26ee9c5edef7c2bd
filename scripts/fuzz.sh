#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# (default 20) starting from its seed corpus, as many at once as there are
# processors. Every target runs; the script fails when any of them stopped on
# a finding or printed a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
# Only the fuzz targets: the libraries they link come along, the programs
# and plug-in library of this build would never run.
mapfile -t targets < <(cmake --build --preset fuzz --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p')
((${#targets[@]})) || { echo "fuzz.sh: the fuzz build names no fuzz target" >&2; exit 1; }
# (Two compile jobs more than processors, as in scripts/test.sh.)
cmake --build --preset fuzz -j "$(($(nproc) + 2))" --target "${targets[@]}"
shopt -s nullglob
# The targets run side by side, one per processor; each leaves its log and
# its exit status behind, read in order once all have ended.
names=()
running=0
for bin in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  seeds=$(dirname "${bin/build\/fuzz\//}")/corpus/$name
  work=build/fuzz/corpus/$name
  log=build/fuzz/$name.log
  mkdir -p "$work"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  (
    status=0
    "$bin" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="build/fuzz/$name-" "$work" >"$log" 2>&1 ||
      status=$?
    echo "$status" >"$log.status"
  ) &
  names+=("$name")
  running=$((running + 1))
  if ((running >= $(nproc))); then
    wait -n
    running=$((running - 1))
  fi
done
wait
failed=()
for name in "${names[@]}"; do
  log=build/fuzz/$name.log
  echo "== $name (${seconds}s)"
  tail -n 3 "$log"
  if [ "$(cat "$log.status")" -ne 0 ] || grep -qE "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: " "$log"; then
    echo "!! $name: a finding (see $log)"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "no fuzz target reported a fault"
