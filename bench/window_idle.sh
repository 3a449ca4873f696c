#!/usr/bin/env bash
# What the window costs while nobody types: starts bobblekin in a window on a
# virtual X display (SDL's disk audio driver as its sound card, unless
# SDL_AUDIODRIVER says otherwise), lets it settle for 2 s, then measures over
# 10 s the processor time of the whole process (all its threads) and its
# memory. The title waits about ten seconds, so the last seconds fall on the
# Choices screen; both wait, one for the clock and one for a key.
#
#   bench/window_idle.sh [path/to/bobblekin]
set -euo pipefail

bin=${1:-$(dirname "$0")/../build/bobblekin}
[ -x "$bin" ] || { echo "window_idle: no program at $bin; build it, or give its path" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window_idle: Xvfb is missing; install it with: apt-get install xvfb" >&2; exit 1; }

. "$(dirname "$0")/../tests/xvfb_session.sh"

start_xvfb || { echo "window_idle: Xvfb did not start" >&2; exit 1; }

SDL_VIDEODRIVER=x11 \
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-disk}" SDL_DISKAUDIOFILE="$tmp/audio.raw" \
  "$bin" 2>"$tmp/stderr" &
app_pid=$!

# utime + stime, in clock ticks: fields 14 and 15 after the parenthesised name.
cpu_ticks() { sed 's/^.*) //' "/proc/$app_pid/stat" | awk '{print $12 + $13}'; }
status_kib() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$app_pid/status"; }

sleep 2
kill -0 "$app_pid" 2>/dev/null || { cat "$tmp/stderr" >&2; echo "window_idle: bobblekin ended early" >&2; exit 1; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N) c0=$(cpu_ticks)
sleep 10
t1=$(date +%s.%N) c1=$(cpu_ticks)
rss=$(status_kib VmRSS) hwm=$(status_kib VmHWM) threads=$(status_kib Threads)

awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v rss="$rss" -v hwm="$hwm" -v th="$threads" 'BEGIN {
  wall = t1 - t0; cpu = c / hz
  printf "window idle over %.1f s of wall clock\n", wall
  printf "  processor: %.2f s, %.1f%% of one core (resolution %.0f ms)\n", cpu, 100 * cpu / wall, 1000 / hz
  printf "  memory: resident %.1f MiB now, %.1f MiB at most; %d threads\n", rss / 1024, hwm / 1024, th
}'
