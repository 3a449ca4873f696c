#!/usr/bin/env bash
# Configures and builds, in the folder given (build unless told), the program
# and everything `cmake --install` puts in place, as ./run.sh does. The build
# type is the one ./test.sh uses, so that neither rebuilds the other's work.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (every core unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$folder" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target installable
