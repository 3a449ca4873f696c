#!/usr/bin/env bash
# Builds the web page with Emscripten in build-web/, installing Debian's
# emscripten when it is missing. The files to serve end up, alone, in
# build-web/site/: index.html, bobblekin.js and bobblekin.wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh web
# Debian's Emscripten runs its tools under node and finds their modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$(nproc)"
mkdir -p build-web/site
for f in index.html bobblekin.js bobblekin.wasm; do cp -p "build-web/$f" build-web/site/; done
