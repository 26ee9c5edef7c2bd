#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/tools/zymversion/zymversion ] && [ -f build/release/plugins/dnp3.so ]; then
  build/release/tools/zymversion/zymversion build/release/plugins/dnp3.so
else
  echo "dnp3 plug-in $(sed -n 's/^project(dnp3plugin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
fi
