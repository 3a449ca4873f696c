#!/usr/bin/env bash
# Builds the web page with Emscripten in build-web/, installing Debian's
# emscripten when it is missing. The files to serve end up, alone, in
# build-web/site/: index.html, its scripts (host/web/page/), bobblekin.js and
# bobblekin.wasm, with the web app's manifest, its icons and the worker that
# keeps them all for offline visits (its list of them is checked below).
# JOBS sets how many compilers run at once (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh web
# Debian's Emscripten runs its tools under node and finds their modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"${JOBS:-$(nproc)}"
site=build-web/site
mkdir -p "$site"
rm -f "$site"/*.js
for f in build-web/index.html build-web/bobblekin.js build-web/bobblekin.wasm host/web/page/*.js \
         host/web/manifest.webmanifest host/web/icons/icon-*.png; do
  cp -p "$f" "$site/"
done
# Every file served is one the worker keeps, and no other.
kept=$(sed -n "/^const FILES = \[/,/\];/p" host/web/service-worker.js | grep -o "'[^']*'" | tr -d "'" | grep -v '^\./$' | sort)
served=$(cd "$site" && ls | grep -v '^service-worker\.js$' | sort)
if [ "$kept" != "$served" ]; then
  echo "host/web/service-worker.js's FILES are not the files of $site: list every one there" >&2
  diff <(echo "$kept") <(echo "$served") >&2 || true
  exit 1
fi
# The worker's cache is named by the contents of every file it keeps, so a
# build that changes any of them is a new cache, fetched whole.
key=$(cd "$site" && cat $served | sha256sum | cut -c1-16)
sed "s/@CONTENT_KEY@/$key/" host/web/service-worker.js > "$site/service-worker.js.part"
mv "$site/service-worker.js.part" "$site/service-worker.js"
