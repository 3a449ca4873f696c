#!/usr/bin/env bash
# Makes every output of the example scripts (examples/) and the picture scripts
# (docs/scripts/) on both machines, PC and PCjr, with the bobblekin of a build
# folder: the pictures each script names, its sound (WAV), its trace of port
# outputs and timer interrupts, and a video (GIF, WebM and MP4) of each example.
# Run with --make it writes them into the folder given, to keep as a
# reference; run without it, it makes them again in a scratch folder and
# compares each file byte for byte with the reference, so that a change meant
# to leave behaviour alone can show that it did.
#
#   scripts/compare_outputs.sh --make build /tmp/reference   # before the change
#   scripts/compare_outputs.sh build /tmp/reference          # after: 0 when all alike
set -euo pipefail

make=no
if [ "${1:-}" = "--make" ]; then make=yes; shift; fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [--make] BUILD_FOLDER REFERENCE_FOLDER" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
binary=$build/bobblekin
if [ ! -x "$binary" ]; then
  echo "$0: no bobblekin in $build; build it first (cmake --build $1)" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "$make" = yes ]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
else
  [ -d "$2" ] || { echo "$0: no reference folder $2; make one first with --make" >&2; exit 2; }
  reference=$(cd "$2" && pwd)
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

# One script on one machine, in a folder of its own; the picture scripts name
# their pictures as docs/images/NAME.png, so that folder is made beside them.
run_one() {
  local machine=$1 script=$2 video=$3
  local name
  name=$(basename "$script" .txt)
  local folder=$out/$machine/$name
  rm -rf "$folder"
  mkdir -p "$folder/docs/images"
  local extra=()
  if [ "$video" = yes ]; then extra=(--video "$name.gif"); fi
  (cd "$folder" && "$binary" --headless --machine "$machine" --script "$script" \
    --wav sound.wav --trace trace.txt "${extra[@]}" >stdout.txt 2>stderr.txt) ||
    { echo "$0: $script on the $machine failed (exit $?)" >&2; return 1; }
  if [ "$video" = yes ]; then
    for kind in webm mp4; do
      (cd "$folder" && "$binary" --headless --machine "$machine" --script "$script" \
        --video "$name.$kind" >/dev/null 2>&1) ||
        { echo "$0: the $kind video of $script on the $machine failed" >&2; return 1; }
    done
  fi
  rmdir -p --ignore-fail-on-non-empty "$folder/docs/images"
}

for machine in pc pcjr; do
  for script in "$top"/examples/*.txt; do run_one "$machine" "$script" yes; done
  for script in "$top"/docs/scripts/*.txt; do run_one "$machine" "$script" no; done
done
"$build/tools/tune_roll" "$out/title_tune_roll.png" >/dev/null

if [ "$make" = yes ]; then
  echo "$0: $(find "$out" -type f | wc -l) files made in $out"
  exit 0
fi

# Every file of either folder, compared with its twin.
differ=0
while IFS= read -r file; do
  if [ ! -f "$reference/$file" ]; then
    echo "only made now: $file"; differ=$((differ + 1))
  elif [ ! -f "$out/$file" ]; then
    echo "only in the reference: $file"; differ=$((differ + 1))
  elif ! cmp -s "$reference/$file" "$out/$file"; then
    echo "differs: $file"; differ=$((differ + 1))
  fi
done < <( (cd "$reference" && find . -type f; cd "$out" && find . -type f) | sort -u)
total=$( (cd "$reference" && find . -type f) | wc -l)
if [ "$differ" -ne 0 ]; then
  echo "$0: $differ of $total files are not alike" >&2
  exit 1
fi
echo "$0: all $total files byte-identical"
