#!/usr/bin/env bash
# Every figure of the speed and memory table (docs/speed.md), run on purpose:
# the headless runner's speed inside the process and as a whole program, the
# one-line start, then the window's memory, threads, idle and busy CPU, first
# frame and key to sound. Takes about four minutes.
#
#   bench/figures.sh [build folder]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
echo "=== headless"
"$here/headless_speed.sh" "$build"
echo "=== window"
"$here/window_figures.sh" "$build/bobblekin"
