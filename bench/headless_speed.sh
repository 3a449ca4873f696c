#!/usr/bin/env bash
# How fast the headless runner is, run on purpose:
#   1. the in-process figures of build/bench/bobblekin_bench (medians of 5);
#   2. the whole process for the PCjr's busiest session, sound to a WAV file,
#      as times real time, and beside it `cp` of the same WAV to a new file;
#      then the same session with its sound thrown away and with none made,
#      to show what the file and the sound each cost;
#   3. the whole process for a one-line script (wait 1s): start-up and exit.
# Whole-process times are medians, by hyperfine (installed from Debian when
# missing and possible), else by a plain loop of its own.
#
#   bench/headless_speed.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bobblekin
bench=$build/bench/bobblekin_bench
[ -x "$bin" ] || { echo "headless_speed: no program at $bin; build it first" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The same session as BM_PcjrBusySessionWithSound: 85.45 s of virtual time,
# the program typed anew for each of its three runs.
busy_seconds=85.45
run_a_program=$'key space\ntype WCSFTEWCSFTEWCSFTEWCSFTEWCSFTE\nwait 100ms\nkey enter\nwait 25s'
{
  printf '%s\n' "wait 10s" "key y" "key n" "wait 50ms" "key enter" "key enter" "key enter" "key enter" "key enter" \
    "key enter" "wait 50ms" "key 2" "wait 50ms"
  printf '%s\n' "$run_a_program" "$run_a_program" "$run_a_program"
} >"$tmp/busy.txt"
echo "wait 1s" >"$tmp/one.txt"

# hyperfine is a convenience: without it (or without root to install it) the
# runs are timed by the loop below.
if [ "$(id -u)" -eq 0 ]; then "$root/scripts/install-packages.sh" bench >/dev/null 2>&1 || true; fi

# Prints the median wall-clock seconds of a command over $2 runs, removing
# the file $1 (if not empty) before each.
median_seconds() {
  local remove=$1 runs=$2; shift 2
  if command -v hyperfine >/dev/null; then
    local prepare=()
    [ -n "$remove" ] && prepare=(--prepare "rm -f $remove")
    hyperfine -N --style none --warmup 3 --runs "$runs" "${prepare[@]}" --export-json "$tmp/h.json" \
      -- "$(printf '%q ' "$@")" >/dev/null 2>"$tmp/h.err" || { cat "$tmp/h.err" >&2; return 1; }
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$tmp/h.json"
  else
    local i start end
    for ((i = 0; i < runs + 3; i++)); do
      [ -n "$remove" ] && rm -f "$remove"
      start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N)
      [ "$i" -ge 3 ] && echo $((end - start))
    done | sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m / 1e9 }'
  fi
}

echo "== in process (bobblekin_bench, medians of 5)"
if [ -x "$bench" ]; then
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { sub(/_median/, "", $1); printf "  %-30s %8.2f ms  %s\n", $1, $2, $NF }'
else
  echo "  (no $bench: the benchmark library was not found when building)"
fi

echo "== whole process"
# A new WAV file each run, and then one written over the last run's: some
# file systems (ext4) flush a file's data when it is renamed over another.
busy=$(median_seconds "$tmp/busy.wav" 15 "$bin" --headless --machine pcjr --script "$tmp/busy.txt" --wav "$tmp/busy.wav")
again=$(median_seconds "" 15 "$bin" --headless --machine pcjr --script "$tmp/busy.txt" --wav "$tmp/busy.wav")
# The reference, taken in the same way beside it: the same WAV copied to a
# new file by cp, the least a program that writes it could cost.
copy=$(median_seconds "$tmp/copy.wav" 15 cp "$tmp/busy.wav" "$tmp/copy.wav")
# Where that time goes: the same session with its samples made but thrown
# away (/dev/null), and with no sound made at all.
null=$(median_seconds "" 15 "$bin" --headless --machine pcjr --script "$tmp/busy.txt" --wav /dev/null)
silent=$(median_seconds "" 15 "$bin" --headless --machine pcjr --script "$tmp/busy.txt")
awk -v t="$busy" -v u="$again" -v v="$busy_seconds" -v c="$copy" -v n="$null" -v s="$silent" 'BEGIN {
  printf "  PCjr busy session, --wav new: %8.2f ms  %.0f x real time, %.1f times the copy\n", t * 1000, v / t, t / c
  printf "  the same over the last WAV:   %8.2f ms  %.0f x real time\n", u * 1000, v / u
  printf "  reference, cp of its WAV:     %8.2f ms\n", c * 1000
  printf "  the same, --wav /dev/null:    %8.2f ms  (the file itself: %.2f ms)\n", n * 1000, (t - n) * 1000
  printf "  the same, no sound made:      %8.2f ms  (making the sound: %.2f ms)\n", s * 1000, (n - s) * 1000 }'
one=$(median_seconds "" 31 "$bin" --headless --machine pcjr --script "$tmp/one.txt")
awk -v t="$one" 'BEGIN { printf "  one-line script (wait 1s):    %8.2f ms\n", t * 1000 }'
