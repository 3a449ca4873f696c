#!/usr/bin/env bash
# Runs every example script of examples/ as the manual tells a person to, in a
# fresh folder, and checks that each picture it names was written as a PNG.
set -euo pipefail
bin=$1
examples=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
for script in "$examples"/*.txt; do
  "$bin" --headless --script "$script" --wav sound.wav || { echo "examples_test: $script failed" >&2; exit 1; }
  for picture in $(sed -n 's/^screenshot \(.*\)$/\1/p' "$script"); do
    [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      { echo "examples_test: $script did not write the picture $picture" >&2; exit 1; }
  done
  [ -s sound.wav ] || { echo "examples_test: $script wrote no sound" >&2; exit 1; }
  echo "examples_test: $script ok"
done
