#!/usr/bin/env bash
# The web front end's test: installs what it needs when missing (Debian's
# emscripten, chromium and nodejs, the test's node modules), builds the page
# and the headless runner its pictures are compared with, serves the page on
# a free localhost port and runs tests/web/web.test.js in headless Chromium,
# and the audio worklet's own test (tests/web/speaker_worklet.test.js) in node.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh web-test

scripts/build-web.sh
if [ ! -x build/bobblekin ]; then
  scripts/install-packages.sh run
  scripts/build-installable.sh build
fi

(cd tests/web && { [ -d node_modules/playwright-core ] && [ -d node_modules/pngjs ] || npm ci --no-audit --no-fund; })

. scripts/serve-page.sh
serve_page

cd tests/web
BOBBLEKIN_URL="$page_url" BOBBLEKIN_BIN="$PWD/../../build/bobblekin" BOBBLEKIN_SITE="$PWD/../../build-web/site" \
  node --test web.test.js speaker_worklet.test.js
