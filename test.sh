#!/usr/bin/env bash
# Builds bobblekin and runs the whole test suite. With --sanitize, builds with
# the address and undefined-behaviour sanitizers in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh test
folder=build sanitize=OFF type=RelWithDebInfo
if [ "${1:-}" = "--sanitize" ]; then folder=build-sanitize sanitize=ON type=Debug; fi
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=$type -DBOBBLEKIN_SANITIZE=$sanitize >/dev/null
cmake --build "$folder" -j"$(nproc)"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$folder" --output-on-failure -j"$(nproc)"
