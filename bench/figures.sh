#!/usr/bin/env bash
# Every figure of the speed and memory table (docs/speed.md) and of the
# loudness table (docs/sound.md), run on purpose, each beside its reference
# in the same run: the headless runner's speed inside the process and as a
# whole program (beside `cp` of the same WAV), the one-line start, then the
# window's memory, threads, idle and busy CPU, first frame and key to sound
# (beside a bare SDL window, one with an open audio device and a minimal SDL
# beep), then the page's (beside a blank page and a silent AudioWorklet;
# the page is built for it), and last both machines' loudness; after the
# headless figures, a WebM of the busy session beside an MP4 of it. Takes
# about nine minutes. bench/beside_before.sh takes the window's and the
# page's figures again as medians of five rounds beside an older build.
#
#   bench/figures.sh [build folder]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
echo "=== headless"
"$here/headless_speed.sh" "$build"
echo "=== video"
"$here/video_speed.sh" "$build"
echo "=== window"
"$here/window_figures.sh" "$build/bobblekin"
echo "=== page"
"$here/web_figures.sh"
echo "=== loudness"
"$here/loudness_figures.sh" "$build"
