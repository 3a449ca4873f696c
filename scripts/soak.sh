#!/usr/bin/env bash
# Runs HOURS emulated hours (24 unless given) of random keys on the PC and
# then the PCjr, sound rendered throughout, in an optimised build as a
# player runs it. Fails if an invariant breaks or resident memory grows.
# SEED picks another key sequence.
#
#   scripts/soak.sh [HOURS [SEED]]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build-soak
# The whole tree is configured, the tests included: what they need, too.
scripts/install-packages.sh test
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOBBLEKIN_FUZZ=ON -DBOBBLEKIN_WINDOW=OFF >/dev/null
cmake --build "$folder" -j"$(nproc)" --target bobblekin_soak
exec "$folder/fuzz/bobblekin_soak" "${1:-24}" "${2:-1984}"
