#!/usr/bin/env bash
# Builds bobblekin and starts it in its window. Options go through to it,
# for example: ./run.sh --machine pcjr
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target bobblekin
exec build/bobblekin "$@"
