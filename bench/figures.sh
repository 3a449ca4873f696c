#!/usr/bin/env bash
# Every figure of the speed and memory table (docs/speed.md), run on
# purpose, each beside its reference in the same run: the headless runner's
# speed inside the process and as a whole program (beside `cp` of the same
# WAV), the one-line start, then the window's memory, threads, idle and busy
# CPU, first frame and key to sound (beside a bare SDL window, one with an open audio
# device and a minimal SDL beep), then the page's (beside a blank page and a
# silent AudioWorklet), when the page is built. Takes about six minutes.
#
#   bench/figures.sh [build folder]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
echo "=== headless"
"$here/headless_speed.sh" "$build"
echo "=== window"
"$here/window_figures.sh" "$build/bobblekin"
echo "=== page"
site=$here/../build-web/site
if [ ! -f "$site/bobblekin.wasm" ] || ! command -v node >/dev/null || [ ! -d "$here/../tests/web/node_modules" ]; then
  echo "  not measured: build the page (scripts/build-web.sh) and run scripts/web_test.sh once for its node modules"
  exit 0
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
(cd "$here/../tests/web" && node figures.js "http://127.0.0.1:$port/")
