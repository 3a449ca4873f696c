#!/usr/bin/env bash
# Configures and builds, in the folder given (build unless told), the program
# and everything `cmake --install` puts in place, as ./run.sh does. The build
# type is the one ./test.sh uses, so that neither rebuilds the other's work.
# JOBS sets how many compilers run at once (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$folder" -j"${JOBS:-$(nproc)}" --target installable
