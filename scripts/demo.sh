#!/usr/bin/env bash
# The demo: installs what is missing, builds the plug-in, plughost, the
# simulator and the version reader in the release configuration (nothing
# else), starts the simulated outstation on a free loopback port and runs
# plughost against it for a few seconds, printing every decoded packet as a
# table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target dnp3 plughost outstation-sim zymversion
tools=build/release/tools
"$tools/zymversion/zymversion" build/release/module/dnp3.so || true

sim_out=$(mktemp)
"$tools/outstation-sim/outstation-sim" --change-every 3 --restarted --clock-offset -3600000 >"$sim_out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$sim_out"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$sim_out" && break
  sleep 0.1
done
endpoint=$(sed -n 's/^listening on //p' "$sim_out")
[ -n "$endpoint" ] || { echo "the outstation simulator did not start" >&2; exit 1; }
echo "outstation simulator (DNP3 address 10, just restarted, its clock an hour behind) listening on $endpoint"
echo "plughost polls it for ${DEMO_SECONDS:-5} s with examples/poll-all.xml:"
echo
"$tools/plughost/plughost" --tcp "$endpoint" --config examples/poll-all.xml \
  --duration "${DEMO_SECONDS:-5}" --format table --log-level info
