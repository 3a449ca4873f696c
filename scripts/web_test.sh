#!/usr/bin/env bash
# The web front end's test: installs what it needs when missing (Debian's
# emscripten, chromium and nodejs, the test's node modules), builds the page
# and the headless runner its pictures are compared with, serves the page on
# a free localhost port and runs tests/web/web.test.js in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pair in emcmake:emscripten chromium:chromium node:nodejs npm:npm python3:python3; do
  command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

scripts/build-web.sh
if [ ! -x build/bobblekin ]; then
  scripts/install-packages.sh run
  scripts/build-installable.sh build
fi

(cd tests/web && { [ -d node_modules/playwright-core ] && [ -d node_modules/pngjs ] || npm ci --no-audit --no-fund; })

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

cd tests/web
BOBBLEKIN_URL="http://127.0.0.1:$port/" BOBBLEKIN_BIN="$PWD/../../build/bobblekin" BOBBLEKIN_SITE="$PWD/../../build-web/site" \
  node --test web.test.js
