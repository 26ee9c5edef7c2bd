#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev            # libFuzzer and the sanitizer runtimes
  googletest libbenchmark-dev
  libpugixml-dev libxxhash-dev libsimpleini-dev zlib1g-dev
  tshark                            # independent DNP3 dissector for cross-checks
  libpcap-dev                       # capture replay in plughost
  libasio-dev                       # the event loop of plughost and the simulator (standalone asio)
  gcc-mingw-w64-i686                # compiles the public header for the 32-bit layout check
  g++-mingw-w64-i686-posix          # the 32-bit Windows build (win32 preset) and the 32-bit layout checks
  g++-mingw-w64-x86-64-posix        # the 64-bit Windows build (win64 preset)
  wine64                            # runs the 64-bit Windows suite
)

missing=()
for p in "${packages[@]}"; do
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
