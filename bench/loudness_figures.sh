#!/usr/bin/env bash
# The loudness figures of the manual's sound page (docs/sound.md), by EBU
# R 128 (measured by build/tools/wav_loudness, which uses libebur128), on both
# machines, with the speakers' filters and raw:
#   - the title tune: integrated loudness and true peak;
#   - the tones of a program of all six expression letters run after the
#     tune: the loudest 3 s and true peak;
#   - a long line of expressions run over the tune: its true peak.
# Takes about half a minute.
#
#   bench/loudness_figures.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bobblekin
meter=$build/tools/wav_loudness
[ -x "$bin" ] || { echo "loudness_figures: no program at $bin; build it first" >&2; exit 1; }
[ -x "$meter" ] || { echo "loudness_figures: no $meter; install libebur128-dev and build again" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf 'wait 84s\n' >"$tmp/tune.txt"
cat >"$tmp/tones.txt" <<'SCRIPT'
wait 3s
key space
wait 200ms
key y
key n
wait 81s
key 2
wait 50ms
key space
type WCSFTE
wait 50ms
key enter
wait 20s
SCRIPT
cat >"$tmp/over.txt" <<'SCRIPT'
wait 3s
key space
wait 200ms
key y
key n
wait 50ms
key 2
wait 50ms
key space
type WCSFTEWCSFTEWCSFTEWCSFTEWCSFTEWCSFTEWCS
wait 50ms
key enter
wait 80s
SCRIPT

for machine in pc pcjr; do
  for sound in filtered raw; do
    flags=(--headless --machine "$machine")
    [ "$sound" = raw ] && flags+=(--raw-sound)
    for what in tune tones over; do
      "$bin" "${flags[@]}" --script "$tmp/$what.txt" --wav "$tmp/$what-$machine-$sound.wav" &
    done
  done
done
wait

for machine in pc pcjr; do
  for sound in filtered raw; do
    echo "$machine, $sound:"
    echo "  tune:             $("$meter" "$tmp/tune-$machine-$sound.wav")"
    echo "  tones after it:   $("$meter" "$tmp/tones-$machine-$sound.wav" 84)"
    echo "  tones over it:    $("$meter" "$tmp/over-$machine-$sound.wav")"
  done
done
