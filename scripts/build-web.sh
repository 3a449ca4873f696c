#!/usr/bin/env bash
# Builds the web page with Emscripten in build-web/, installing Debian's
# emscripten when it is missing. The files to serve end up, alone, in
# build-web/site/: index.html, bobblekin.js and bobblekin.wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcmake >/dev/null || ! command -v cmake >/dev/null || ! command -v python3 >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq emscripten cmake python3
fi
# Debian's Emscripten runs its tools under node and finds their modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$(nproc)"
mkdir -p build-web/site
for f in index.html bobblekin.js bobblekin.wasm; do cp -p "build-web/$f" build-web/site/; done
