#!/usr/bin/env bash
# The page's figures (docs/web.md), in headless Chromium: builds the page,
# serves it on a free localhost port and runs bench/web/figures.js against it
# (MACHINES and FIGURES go through to it, as figures.js says).
#
#   bench/web_figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh web-test
scripts/build-web.sh >/dev/null
(cd bench/web && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund; })

. scripts/serve-page.sh
serve_page
node bench/web/figures.js "$page_url"
