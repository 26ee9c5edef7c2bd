#!/usr/bin/env bash
# Installs the Debian packages of the named groups (all of them without an
# argument): build, demo, test, windows, fuzz, browser. Example: install-deps.sh demo
# Safe to run again: packages already present are left alone.
set -euo pipefail

# Every preset's configure step finds GoogleTest and Google Benchmark, so a
# build needs them even when it builds neither tests nor benchmarks.
build=(
  build-essential cmake ninja-build pkg-config
  libpugixml-dev libxxhash-dev libsimpleini-dev zlib1g-dev
  libpcap-dev                       # capture replay in plughost
  libasio-dev                       # the event loop of plughost and the simulator (standalone asio)
  libmosquitto-dev                  # plughost publishes to an MQTT broker
  libcpp-httplib-dev                # plughost's live page and /metrics
  googletest libbenchmark-dev
)
# The demo builds the plug-in, plughost and the simulator, and runs them.
demo=("${build[@]}")
fuzz=(
  clang libclang-rt-dev             # libFuzzer and the sanitizer runtimes
)
test=(
  "${build[@]}" "${fuzz[@]}"
  tshark                            # independent DNP3 dissector for cross-checks
  mosquitto                         # the MQTT broker the publishing tests start
  openssl                           # the publishing tests' self-signed broker certificate
)
# The live page's test drives Debian's Chromium through Playwright
# (playwright-core from npm, installed by tests/browser/run.sh into the build
# tree); Node.js and npm come with the machine.
browser=(
  chromium
)
windows=(
  gcc-mingw-w64-i686                # compiles the public header for the 32-bit layout check
  g++-mingw-w64-i686-posix          # the 32-bit Windows build (win32 preset) and the 32-bit layout checks
  g++-mingw-w64-x86-64-posix        # the 64-bit Windows build (win64 preset)
  wine64                            # runs the 64-bit Windows suite
)

groups=("$@")
((${#groups[@]})) || groups=(build demo test windows fuzz browser)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    demo) packages+=("${demo[@]}") ;;
    test) packages+=("${test[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    browser) packages+=("${browser[@]}") ;;
    *)
      echo "install-deps.sh: unknown group '$group' (groups: build, demo, test, windows, fuzz, browser)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo_cmd debconf-set-selections 2>/dev/null || true
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
