#!/usr/bin/env bash
# plughost at scale against outstation-sim, each figure beside its reference
# from the same run:
#   fast    N outstations polled back to back (default 100; THREADS=n sets
#           --threads); reference: the
#           plughost given in REFERENCE_PLUGHOST (for example an earlier
#           build), when set
#   sparse  N outstations polled once every 10 s (default 10000): CPU, memory
#           per data source against a plughost with one source, and whether
#           every outstation was answered within its interval
#   idle    N data sources with nothing due (default 1000): CPU of plughost
#           against idle-timers (the message loop's bare timers)
#   stop    how long SIGTERM takes with N sources (default 10000) against one
# Usage: bench/host/scale.sh [fast|sparse|idle|stop|all] [BUILD_DIR]   (default: all build/release)
set -euo pipefail

what=${1:-all}
build=${2:-build/release}
plughost=$build/tools/plughost/plughost
sim=$build/tools/outstation-sim/outstation-sim
timers=$build/bench/host/idle-timers
work=$(mktemp -d /tmp/plughost-scale-XXXXXX)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# start_sim N: the simulator serving N connections; sets endpoint.
start_sim() {
  [ -n "$sim_pid" ] && kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
  rm -f "$work/sim.out"
  "$sim" --outstations "$1" > "$work/sim.out" 2> "$work/sim.err" &
  sim_pid=$!
  until [ -s "$work/sim.out" ]; do sleep 0.05; done
  endpoint=$(sed -n 's/^listening on //p' "$work/sim.out")
}

# requests FILE MEMORY METHOD_POLL INTERVAL
requests() {
  cat > "$1" <<XML
<MODBUSRTUQUERY><Request><Enabled>1</Enabled><Address>10</Address><Memory>$2</Memory>
<Addr2>1</Addr2><Start>0</Start><End>3</End><MethodPoll>$3</MethodPoll><PollInterval>$4</PollInterval>
<Timeout>5000</Timeout></Request></MODBUSRTUQUERY>
XML
}

# sources FILE N
sources() {
  : > "$1"
  for ((i = 1; i <= $2; ++i)); do echo "os-$i tcp=$endpoint" >> "$1"; done
}

# timed PROGRAM ARGS...: runs to its end with stdout in $work/out; sets
# cpu (seconds), wall (seconds) and rss (KB).
timed() {
  /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" > "$work/out" 2> "$work/err" || true
  read -r user sys wall rss < <(tail -1 "$work/time")  # after a line on the exit status, if any
  cpu=$(echo "$user + $sys" | bc)
}

packets() { grep -c '^{"data_source"' "$work/out" || true; }

fast() {
  local n=${1:-100} seconds=10
  start_sim "$n"
  requests "$work/fast.xml" 1E01 1 0
  sources "$work/fast.txt" "$n"
  echo "== $n outstations polled back to back for $seconds s"
  timed "$plughost" --sources "$work/fast.txt" --config "$work/fast.xml" --duration $seconds --log-level warning \
    ${THREADS:+--threads $THREADS}
  local polls; polls=$(packets)
  printf "plughost:  %6.0f polls/s  %5.0f %% CPU  %5.0f us per poll  max RSS %6.1f MB\n" \
    "$(echo "$polls / $wall" | bc -l)" "$(echo "100 * $cpu / $wall" | bc -l)" \
    "$(echo "1000000 * $cpu / $polls" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  if [ -n "${REFERENCE_PLUGHOST:-}" ]; then
    local flags=()
    for ((i = 0; i < n; ++i)); do flags+=(--tcp "$endpoint"); done
    timed "$REFERENCE_PLUGHOST" "${flags[@]}" --config "$work/fast.xml" --duration $seconds --log-level warning
    polls=$(packets)
    printf "reference: %6.0f polls/s  %5.0f %% CPU  %5.0f us per poll  max RSS %6.1f MB\n" \
      "$(echo "$polls / $wall" | bc -l)" "$(echo "100 * $cpu / $wall" | bc -l)" \
      "$(echo "1000000 * $cpu / $polls" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  fi
}

# answered SECONDS INTERVAL: per data source, whether the first packet came
# within one interval of the earliest and no gap between packets exceeds it.
answered() {
  awk -v interval="$2" -v seconds="$1" '
    /^\{"data_source"/ {
      match($0, /"data_source": [0-9]+/); id = substr($0, RSTART + 15, RLENGTH - 15)
      match($0, /"received": "[^"]+"/); t = substr($0, RSTART + 13, RLENGTH - 14)
      split(substr(t, 12, 12), hms, ":"); s = hms[1] * 3600 + hms[2] * 60 + hms[3]
      if (start == "" || s < start) start = s
      if (id in last) { gap = s - last[id]; if (gap > worst) worst = gap } else first[id] = s
      last[id] = s; count[id]++
    }
    END {
      late = 0; fewest = -1; sources = 0
      for (id in count) {
        sources++
        if (first[id] - start > interval) late++
        if (fewest < 0 || count[id] < fewest) fewest = count[id]
      }
      printf "answered: %d data sources, fewest packets %d, longest gap %.2f s, first answer later than %d s: %d\n",
        sources, fewest, worst, interval, late
    }' "$work/out"
}

sparse() {
  local n=${1:-10000} seconds=25
  start_sim "$n"
  requests "$work/sparse.xml" 1E01 1 10000
  sources "$work/one.txt" 1
  echo "== $n outstations polled every 10 s for $seconds s"
  timed "$plughost" --sources "$work/one.txt" --config "$work/sparse.xml" --duration $seconds --log-level warning
  local rss1=$rss
  printf "one source:   %5.1f %% CPU  max RSS %6.1f MB\n" "$(echo "100 * $cpu / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  sources "$work/sparse.txt" "$n"
  timed "$plughost" --sources "$work/sparse.txt" --config "$work/sparse.xml" --duration $seconds --log-level warning
  printf "%d sources: %5.1f %% CPU  max RSS %6.1f MB, %.1f KB per data source, %d polls in %.1f s\n" "$n" \
    "$(echo "100 * $cpu / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$(echo "($rss - $rss1) / $n" | bc -l)" \
    "$(packets)" "$wall"
  answered $seconds 10
}

# cpu_window PID SECONDS: CPU % of the process over the next SECONDS.
cpu_window() {
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$2"
  b=$(awk '{print $14 + $15}' "/proc/$1/stat")
  echo "100 * ($b - $a) / $hz / $2" | bc -l
}

idle() {
  local n=${1:-1000} seconds=20
  start_sim "$n"
  requests "$work/idle.xml" 1E01 0 0
  sources "$work/idle.txt" "$n"
  echo "== $n idle data sources (one READ each at the start, then nothing due)"
  "$plughost" --sources "$work/idle.txt" --config "$work/idle.xml" --log-level warning > "$work/out" 2> "$work/err" &
  local pid=$!
  until [ "$(packets)" -ge "$n" ]; do sleep 0.2; done
  printf "plughost:    %5.2f %% of one core over %d s\n" "$(cpu_window $pid $seconds)" $seconds
  grep VmHWM "/proc/$pid/status"
  kill -TERM $pid
  wait $pid || true
  "$timers" "$n" 50 $seconds | sed 's/^/idle-timers: /'
  "$timers" "$n" 50 $seconds aligned | sed 's/^/idle-timers: /'
}

# stop_after_answers SOURCES_FILE N: runs plughost until N packets are out,
# then SIGTERM; prints the seconds from the signal to the end.
stop_after_answers() {
  "$plughost" --sources "$1" --config "$work/stop.xml" --log-level warning > "$work/out" 2> "$work/err" &
  local pid=$! t0 t1
  until [ "$(packets)" -ge "$2" ]; do sleep 0.2; done
  t0=$(date +%s.%N)
  kill -TERM $pid
  wait $pid || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}

stopping() {
  local n=${1:-10000}
  start_sim "$n"
  requests "$work/stop.xml" 1E01 1 10000
  echo "== SIGTERM to plughost with $n sources, once every source was answered"
  sources "$work/one.txt" 1
  printf "one source:   stopped in %.2f s\n" "$(stop_after_answers "$work/one.txt" 1)"
  sources "$work/stop.txt" "$n"
  printf "%d sources: stopped in %.2f s\n" "$n" "$(stop_after_answers "$work/stop.txt" "$n")"
}

case $what in
  fast) fast "${N:-}" ;;
  sparse) sparse "${N:-}" ;;
  idle) idle "${N:-}" ;;
  stop) stopping "${N:-}" ;;
  all) fast; sparse; idle; stopping ;;
  *) echo "usage: $0 [fast|sparse|idle|stop|all] [BUILD_DIR]" >&2; exit 2 ;;
esac
