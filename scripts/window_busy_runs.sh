#!/usr/bin/env bash
# Runs the window test again and again where it is hardest for it: RUNS
# times in a row (20 unless given) with every core busy (stress-ng, a
# worker a core), then RUNS times held to two cores. Stops at the first
# failure, keeping its output; prints how many passed of each.
#
#   scripts/window_busy_runs.sh [RUNS [BUILD_FOLDER [busy|two-cores]]]
# The third word runs the one series alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
which=${3:-both}
bin=$(cd "${2:-$root/build}" && pwd)/bobblekin
[ -x "$bin" ] || { echo "$0: no program at $bin; build it first" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "$0: stress-ng is missing; scripts/install-packages.sh test installs it" >&2; exit 2; }
logs=$(mktemp -d)
stress=""
trap '[ -n "$stress" ] && kill "$stress" 2>/dev/null; true' EXIT

# $1 names the condition; the rest is what the test runs under.
series() {
  local what=$1 passed=0 start
  shift
  for n in $(seq "$runs"); do
    start=$(date +%s)
    if ! "$@" bash "$root/tests/window_test.sh" "$bin" >"$logs/run.log" 2>&1; then
      echo "$what: run $n failed after $passed passed ($(($(date +%s) - start)) s); its output:" >&2
      sed 's/^/  /' "$logs/run.log" >&2
      return 1
    fi
    passed=$((passed + 1))
    echo "$what: run $n passed in $(($(date +%s) - start)) s"
  done
  echo "$what: $passed of $runs passed"
}

if [ "$which" != two-cores ]; then
  stress-ng --cpu "$(nproc)" >/dev/null 2>&1 &
  stress=$!
  series "every core busy ($(nproc) stress-ng workers)" env
  kill "$stress"
  wait "$stress" 2>/dev/null || true
  stress=""
fi
if [ "$which" != busy ]; then series "two cores (taskset -c 0,1)" taskset -c 0,1; fi
rm -rf "$logs"
