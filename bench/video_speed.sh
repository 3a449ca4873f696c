#!/usr/bin/env bash
# How long a video of a busy session takes to make, run on purpose: a WebM
# (VP9 on its fixed eight threads) beside an MP4 of the very same run, and the
# WebM again held to two cores (taskset), each the whole program from start
# to exit, five runs of each in turn. The session: the title tune under a
# 30-letter program typed and acted out three times on the PC, 85 s.
#
#   bench/video_speed.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bobblekin
[ -x "$bin" ] || { echo "video_speed: no program at $bin; build it first" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$root/bench/busy_session.sh" >"$tmp/busy.txt"

python3 - "$tmp" "$bin" <<'TIMED'
import os, shutil, statistics, subprocess, sys, time
tmp, binary = sys.argv[1:3]
def run(name, pinned=False):
    out = os.path.join(tmp, name)
    if os.path.exists(out):
        os.remove(out)
    command = [binary, "--headless", "--script", os.path.join(tmp, "busy.txt"), "--video", out]
    if pinned:
        command = ["taskset", "-c", "0,1"] + command
    started = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started
kinds = [("WebM", "busy.webm", False), ("MP4 of the same run", "busy.mp4", False)]
if shutil.which("taskset"):
    kinds.append(("WebM held to two cores", "pinned.webm", True))
times = {label: [] for label, _, _ in kinds}
for _ in range(5):  # in turn, so that a machine whose speed drifts slows each alike
    for label, name, pinned in kinds:
        times[label].append(run(name, pinned))
for label, _, _ in kinds:
    t = sorted(times[label])
    print(f"  {label + ':':24} median {statistics.median(t):.2f} s ({t[0]:.2f}-{t[-1]:.2f}), five runs")
TIMED
