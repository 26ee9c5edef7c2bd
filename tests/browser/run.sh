#!/usr/bin/env bash
# The live page's test in a real browser: Debian's Chromium driven by
# Playwright. Playwright comes from the npm registry, installed with its
# package-lock into BUILD/browser-test (nothing global, no browser download);
# the test runs there against BUILD's plughost and simulator.
#   tests/browser/run.sh [BUILD]     (default: build/debug)
# Exits 77 (skipped) only when Chromium is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/debug}" && pwd)

chromium=${CHROMIUM:-}
if [ -z "$chromium" ]; then
  # The browser itself rather than Debian's launcher script, which adds
  # flags of its own.
  for candidate in /usr/lib/chromium/chromium "$(command -v chromium || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then chromium=$candidate; break; fi
  done
fi
if [ -z "$chromium" ]; then
  echo "SKIPPED: the live page's browser test needs Debian's chromium, which is not installed" \
       "(bash scripts/install-deps.sh browser installs it)"
  exit 77
fi
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "tests/browser/run.sh: $tool is missing (Node.js 20 or later)" >&2; exit 1; }
done
for program in tools/plughost/plughost tools/outstation-sim/outstation-sim; do
  [ -x "$build/$program" ] || { echo "tests/browser/run.sh: $build/$program is not built" >&2; exit 1; }
done

work=$build/browser-test
mkdir -p "$work"
cp "$here"/package.json "$here"/package-lock.json "$here"/*.mjs "$here"/*.xml "$work"/
cd "$work"
# Installed again only when the package-lock changed.
if ! cmp -s package-lock.json node_modules/.installed-package-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-package-lock.json
fi

export PLUGHOST=$build/tools/plughost/plughost SIMULATOR=$build/tools/outstation-sim/outstation-sim CHROMIUM=$chromium
exec node_modules/.bin/playwright test --config playwright.config.mjs
