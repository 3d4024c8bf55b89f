#!/bin/bash
# Start-up benchmark: trelvo-desktop against Chromium showing the same page, under a
# private display. Build first (build/release); RUNS defaults to 5.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
exec ./scripts/with-display.sh python3 bench/startup/startup_bench.py "$build/bin" "$PWD" "${1:-5}"
