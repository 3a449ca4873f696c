#!/usr/bin/env bash
# How fast the headless runner is, run on purpose:
#   1. the in-process figures of build/bench/bobblekin_bench (medians of 5);
#   2. the whole process for the PCjr's busiest session, sound to a WAV file,
#      as times real time, and beside it `cp` of the same WAV, timed in turn
#      with it; then the same session with its sound thrown away and with
#      none made, to show what the file and the sound each cost;
#   3. the whole process for a one-line script (wait 1s): start-up and exit.
# The one-line script's time is a median by hyperfine (installed from Debian
# when missing and possible), else by a plain loop of its own.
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

# The busy session: 85.45 s of virtual time, the program typed anew for
# each of its three runs.
busy_seconds=85.45
"$root/bench/busy_session.sh" >"$tmp/busy.txt"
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
  # The headless runs alone: the look-ahead's own figures are in microseconds (run_ahead_bench.cpp).
  "$bench" --benchmark_filter='^BM_(Busy|Pcjr|Idle)' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { sub(/_median/, "", $1); printf "  %-30s %8.2f ms  %s\n", $1, $2, $NF }'
else
  echo "  (no $bench: the benchmark library was not found when building)"
fi

echo "== whole process"
# The busy session and its references are timed in rounds, each command once
# a round in turn, so that a machine whose speed drifts (others at work on
# it, a virtual machine's neighbours) slows each of them alike and the
# ratios stay honest; medians of 15 rounds after 3 to warm up. A new WAV
# file each run, and then one written over the last run's: some file
# systems (ext4) flush a file's data when it replaces another, whether
# renamed over it or truncated by cp, so each is set beside cp doing the same.
# The reference: the same WAV copied by cp, the least a program that
# writes it could cost. Then where the time goes: the samples made but
# thrown away (/dev/null), and no sound made at all; and what starting any
# process at all costs when timed this way.
"$bin" --headless --machine pcjr --script "$tmp/busy.txt" --wav "$tmp/busy.wav"
python3 - "$tmp" "$bin" "$busy_seconds" <<'TIMED'
import os, statistics, subprocess, sys, time
tmp, bin, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
run = [bin, "--headless", "--machine", "pcjr", "--script", tmp + "/busy.txt"]
commands = {  # name: (command, file removed before each run)
    "new": (run + ["--wav", tmp + "/new.wav"], tmp + "/new.wav"),
    "copy": (["cp", tmp + "/busy.wav", tmp + "/copy.wav"], tmp + "/copy.wav"),
    "again": (run + ["--wav", tmp + "/again.wav"], None),
    "copy again": (["cp", tmp + "/busy.wav", tmp + "/copy-again.wav"], None),
    "null": (run + ["--wav", "/dev/null"], None),
    "silent": (run, None),
    "nothing": (["true"], None),
}
times = {name: [] for name in commands}
for turn in range(3 + 15):
    for name, (command, remove) in commands.items():
        if remove and os.path.exists(remove):
            os.unlink(remove)
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        if turn >= 3:
            times[name].append(time.perf_counter() - start)
m = {name: statistics.median(t) * 1000 for name, t in times.items()}
print("  PCjr busy session, --wav new: %8.2f ms  %.0f x real time, %.1f times the copy" % (m["new"], seconds * 1000 / m["new"], m["new"] / m["copy"]))
print("  reference, cp of its WAV:     %8.2f ms" % m["copy"])
print("  the same over the last WAV:   %8.2f ms  %.0f x real time, %.1f times the copy over its last" % (m["again"], seconds * 1000 / m["again"], m["again"] / m["copy again"]))
print("  reference, cp over its last:  %8.2f ms" % m["copy again"])
print("  the same, --wav /dev/null:    %8.2f ms  (the file itself: %.2f ms)" % (m["null"], m["new"] - m["null"]))
print("  the same, no sound made:      %8.2f ms  (making the sound: %.2f ms)" % (m["silent"], m["null"] - m["silent"]))
print("  starting a process at all:    %8.2f ms  (true, timed the same way: in every figure above)" % m["nothing"])
TIMED
one=$(median_seconds "" 31 "$bin" --headless --machine pcjr --script "$tmp/one.txt")
awk -v t="$one" 'BEGIN { printf "  one-line script (wait 1s):    %8.2f ms\n", t * 1000 }'
