#!/usr/bin/env bash
# The page's figures (docs/web.md): builds the page, serves it on a free
# localhost port and runs, against it, bench/web/figures.js in headless
# Chromium (MACHINES and FIGURES go through to it, as figures.js says),
# Lighthouse's scores (bench/web/lighthouse.js), and the sound in each
# browser engine over the same path, headed with real sound output
# (bench/web/engines.js; ENGINES and RUNS go through to it).
#
#   bench/web_figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh web-test engines
scripts/build-web.sh >/dev/null
(cd bench/web && { [ -d node_modules/playwright-core ] && [ -d node_modules/lighthouse ] || npm ci --no-audit --no-fund; })
(cd tests/web && { [ -d node_modules/playwright-core ] && [ -d node_modules/puppeteer-core ] ||
                   PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund; })

. scripts/serve-page.sh
serve_page
node bench/web/figures.js "$page_url"
node bench/web/lighthouse.js "$page_url"
(
  . scripts/with-display-and-sound.sh
  start_display_and_sound
  node bench/web/engines.js "$page_url"
)
