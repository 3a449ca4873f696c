#!/usr/bin/env bash
# The page in the three browser engines, headed and with real sound output
# (tests/web/engines.test.js): Chromium, Firefox ESR and WebKitGTK's
# MiniBrowser, on an X display and a sound server of their own
# (scripts/with-display-and-sound.sh). ENGINES=chromium,firefox chooses
# some of them.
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

. scripts/with-display-and-sound.sh
start_display_and_sound

cd tests/web
BOBBLEKIN_BIN="$PWD/../../build/bobblekin" BOBBLEKIN_SITE="$PWD/../../build-web/site" node --test engines.test.js
