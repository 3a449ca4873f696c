#!/usr/bin/env bash
# The page in the three browser engines, headed and with real sound output
# (tests/web/engines.test.js): Chromium, Firefox ESR and WebKitGTK's
# MiniBrowser, on an X display of their own (Xvfb) and a sound server of
# their own (PulseAudio, playing into a null sink), which meet nobody
# else's: both live in a private runtime folder and home, gone at the end.
# ENGINES=chromium,firefox chooses some of them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh web-test engines
scripts/build-web.sh
if [ ! -x build/bobblekin ]; then
  scripts/install-packages.sh run
  scripts/build-installable.sh build
fi
(cd tests/web && { [ -d node_modules/playwright-core ] && [ -d node_modules/puppeteer-core ] && [ -d node_modules/pngjs ] ||
                   PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund; })

private=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$private"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$private/run HOME=$private/home
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp 3>"$private/display" 2>"$private/xvfb.log" &
pids+=($!)
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=file:"$private/pulse.log" \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=speakers rate=48000" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$private/display" ] && pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
[ -s "$private/display" ] || { cat "$private/xvfb.log" >&2; echo "bobblekin: Xvfb did not start" >&2; exit 1; }
pactl info >/dev/null 2>&1 || { cat "$private/pulse.log" >&2; echo "bobblekin: PulseAudio did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$private/display")

cd tests/web
BOBBLEKIN_BIN="$PWD/../../build/bobblekin" BOBBLEKIN_SITE="$PWD/../../build-web/site" node --test engines.test.js
