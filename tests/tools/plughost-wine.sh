#!/usr/bin/env bash
# plughost.exe with dnp3.dll under wine64 against the Linux plughost: the
# same replays (the public captures and a hex dump) and a poll of the Linux
# outstation simulator over loopback TCP must print the same packets and end
# with the same exit code. Times of day are left out of the comparison: the
# moment each program decoded a packet, and in a poll the time it was
# received. Fails on the first difference, showing it.
#
#   tests/tools/plughost-wine.sh WINE LINUX_BUILD WINDOWS_BUILD CAPTURES_DIR
#
# Runs from the repository's root; WINEPREFIX and the wine server are the
# caller's.
set -euo pipefail
wine=$1
linux=$2/tools/plughost/plughost
simulator=$2/tools/outstation-sim/outstation-sim
windows=$3/tools/plughost/plughost.exe
captures=$4

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The decoding time of every packet (JSON Lines and CSV); with --live every
# time of day.
mask_times() {
  local iso='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})'
  if [ "${1:-}" = --live ]; then
    sed -E "s/$iso/<time>/g"
  else
    sed -E -e "s/(\"name\": \"DATE_TIME_STAMP\", \"type\": \"datetime\", \"value\": \")$iso/\1<time>/g" \
      -e "s/,DATE_TIME_STAMP,datetime,$iso/,DATE_TIME_STAMP,datetime,<time>/"
  fi
}

failures=0
# compare NAME MASK_OPTION ARGS...: runs both programs with ARGS.
compare() {
  local name=$1 mask=$2
  shift 2
  local rc_linux=0 rc_windows=0
  "$linux" "$@" >"$work/$name.linux" 2>"$work/$name.linux.err" || rc_linux=$?
  "$wine" "$windows" "$@" >"$work/$name.windows" 2>"$work/$name.windows.err" || rc_windows=$?
  mask_times $mask <"$work/$name.linux" >"$work/$name.linux.masked"
  mask_times $mask <"$work/$name.windows" >"$work/$name.windows.masked"
  local lines
  lines=$(wc -l <"$work/$name.linux.masked")
  if [ "$rc_linux" != "$rc_windows" ]; then
    echo "FAIL $name: exit code $rc_linux on Linux, $rc_windows under wine"
    sed 's/^/  windows stderr: /' "$work/$name.windows.err" | head -20 || true
    failures=$((failures + 1))
  elif [ "$lines" -eq 0 ]; then
    echo "FAIL $name: the Linux plughost printed no packet to compare"
    sed 's/^/  linux stderr: /' "$work/$name.linux.err" | head -20 || true
    failures=$((failures + 1))
  elif ! cmp -s "$work/$name.linux.masked" "$work/$name.windows.masked"; then
    echo "FAIL $name: the packets differ (< Linux, > wine)"
    diff <(sed 's/, "/,\n"/g' "$work/$name.linux.masked") <(sed 's/, "/,\n"/g' "$work/$name.windows.masked") | head -30 || true
    failures=$((failures + 1))
  else
    echo "ok   $name: $lines lines, exit code $rc_linux"
  fi
}

# A failing run ends alike: the exit code and nothing printed.
compare_failure() {
  local name=$1 expected=$2
  shift 2
  local rc_linux=0 rc_windows=0
  "$linux" "$@" >"$work/$name.linux" 2>/dev/null || rc_linux=$?
  "$wine" "$windows" "$@" >"$work/$name.windows" 2>/dev/null || rc_windows=$?
  if [ "$rc_linux" != "$expected" ] || [ "$rc_windows" != "$expected" ] || [ -s "$work/$name.windows" ]; then
    echo "FAIL $name: exit code $rc_linux on Linux, $rc_windows under wine, $expected expected"
    failures=$((failures + 1))
  else
    echo "ok   $name: exit code $expected"
  fi
}
compare_failure missing-replay 1 --replay "$work/no-such-capture.pcap" --config examples/listen-only.xml
compare_failure bad-flag 2 --replay "$work/no-such-capture.pcap" --no-such-flag
compare_failure refused-port 1 --tcp 127.0.0.1:1 --config examples/listen-only.xml --connect-timeout 2

shopt -s nullglob
found=0
for capture in "$captures"/*.pcap "$captures"/*.pcapng; do
  found=1
  compare "replay-$(basename "$capture")" "" \
    --replay "$capture" --fast --config examples/listen-only.xml --own-address 0
  compare "replay-csv-$(basename "$capture")" "" \
    --replay "$capture" --fast --config examples/listen-only.xml --own-address 0 --format csv --raw
done
if [ "$found" = 0 ]; then
  echo "FAIL: no captures in $captures"
  exit 1
fi

# A hex dump: a class 0 response of outstation 10 to master 1 (analog input
# 0 of group 30 variation 1: flags 01, value 1234) and a frame whose CRC is
# wrong, which both must drop alike. A hex dump has no capture times: each
# delivery is received now.
cat >"$work/response.hex" <<'EOF'
# outstation 10 answers master 1
05 64 14 44 01 00 0A 00 AA AC C0 C0 81 00 00 1E 01 00 00 00 01 D2 04 00 00 9F A2
05 64 14 44 01 00 0A 00 AA AC C0 C0 81 00 00 1E 01 00 00 00 01 D2 04 00 00 9F A3
EOF
compare replay-hex --live --replay "$work/response.hex" --fast --config examples/listen-only.xml --own-address 0

# A poll of the simulator over loopback TCP. Each connection is a fresh
# outstation of its own (--outstations), so both programs see the same
# answers: the class 0 data once, then analog inputs until --count packets.
cat >"$work/poll.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<MODBUSRTUQUERY>
  <Request caption="Static data (class 0), once per connection">
    <Enabled>1</Enabled>
    <Address>10</Address>
    <Memory>3C01</Memory>
    <MethodPoll>0</MethodPoll>
  </Request>
  <Request caption="Analog inputs">
    <Enabled>1</Enabled>
    <Address>10</Address>
    <Memory>1E01</Memory>
    <MethodPoll>1</MethodPoll>
    <PollInterval>100</PollInterval>
  </Request>
</MODBUSRTUQUERY>
EOF
"$simulator" --outstations 2 >"$work/simulator.out" 2>"$work/simulator.err" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/simulator.out" && break
  sleep 0.1
done
endpoint=$(sed -n 's/^listening on //p' "$work/simulator.out")
if [ -z "$endpoint" ]; then
  echo "FAIL: the simulator did not start"
  cat "$work/simulator.err"
  exit 1
fi
compare poll-tcp --live --tcp "$endpoint" --config "$work/poll.xml" --count 5 --duration 60
compare poll-tcp-table --live --tcp "$endpoint" --config "$work/poll.xml" --count 3 --duration 60 --format table

if [ "$failures" != 0 ]; then
  echo "plughost.exe under wine: $failures comparison(s) failed"
  exit 1
fi
echo "plughost.exe under wine prints what the Linux plughost prints"
