#!/usr/bin/env bash
# The window's figures (bench/window_figures.sh) and the page's
# (bench/web/figures.js, in headless Chromium) of this tree beside those of
# an older one, to show that a change meant to leave them alone did. Each of
# five rounds runs the older build and then this one, so that the machine's
# other load, which comes and goes, falls on both alike; then each figure is
# printed as the median of its five rounds, the least and the most in
# brackets, the older build's beside this one's. Both are measured by this
# tree's bench. The older tree is a checkout of its own (git worktree add)
# with its build/ and its page (scripts/build-web.sh) built; this tree's
# must be built the same way. A window round takes about three minutes a
# build, a page round about two and a half a machine.
#
#   bench/beside_before.sh OLDER_TREE [window|page]    (default: both, in turn)
# ROUNDS sets the rounds (5); MACHINES goes through to figures.js (pc,pcjr);
# FIGURES_LOG names the folder each run's own output is kept in (a new one
# by default, named at the end). The page's bench needs its npm packages:
# bench/web_figures.sh installs them, or NODE_PATH may name where they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 OLDER_TREE [window|page]" >&2; exit 2; }
older=$(cd "$1" && pwd)
which=${2:-both}
rounds=${ROUNDS:-5}
log=${FIGURES_LOG:-$(mktemp -d)}
mkdir -p "$log"

for tree in "$older" "$top"; do
  if [ "$which" != page ] && [ ! -x "$tree/build/bobblekin" ]; then
    echo "$0: no $tree/build/bobblekin; build it first" >&2; exit 2
  fi
  if [ "$which" != window ] && [ ! -f "$tree/build-web/site/index.html" ]; then
    echo "$0: no page in $tree/build-web/site; run scripts/build-web.sh there first" >&2; exit 2
  fi
done

if [ "$which" != window ]; then
  cd "$top"
  . scripts/serve-page.sh
  serve_page "$older/build-web/site"
  older_url=$page_url older_server=$page_server
  serve_page "$top/build-web/site"
  this_url=$page_url
  trap 'kill "$older_server" "$page_server" 2>/dev/null || true' EXIT
fi

for round in $(seq "$rounds"); do
  for side in older this; do
    tree=$older url=${older_url:-}
    if [ "$side" = this ]; then tree=$top url=${this_url:-}; fi
    echo "round $round of $rounds: $([ "$side" = this ] && echo "this build" || echo "the older build") ($(date -u +%H:%M:%S) UTC)" >&2
    if [ "$which" != page ]; then
      "$here/window_figures.sh" "$tree/build/bobblekin" >"$log/window.$side.$round.txt"
    fi
    if [ "$which" != window ]; then
      node "$here/web/figures.js" "$url" >"$log/page.$side.$round.txt"
    fi
  done
done

python3 - "$log" "$(git -C "$older" log -1 --format=%h)" "$(git -C "$top" log -1 --format=%h)" <<'PY'
import collections, glob, os, re, statistics, sys

log, older_commit, this_commit = sys.argv[1:]

# Each figure a run printed, by name: one number, or a list (the presses of
# one run, taken as their median).
def window_figures(text):
    found = {}
    patterns = [(r"median of 5 starts (\d+) ms", "ms"), (r"resident ([\d.]+) MiB", "MiB resident"),
                (r"(\d+) threads", "threads"), (r"([\d.]+)% of one core", "% of one core"),
                (r"(\d+) wake-ups/s", "wake-ups a second"), (r"median ([\d.]+) ms", "ms, median of its presses"),
                (r"(\d+) silent gaps", "silent gaps")]
    for line in text.splitlines():
        label, colon, rest = line.strip().partition(": ")
        if not colon:
            continue
        for pattern, unit in patterns:
            m = re.search(pattern, rest)
            if m:
                found[f"window, {label}: {unit}"] = float(m.group(1))
    return found

def page_figures(text):
    # A figure printed as an object may run over several lines.
    lines = []
    for line in text.splitlines():
        if lines and (line[:1].isspace() or line.startswith("}")):
            lines[-1] += " " + line.strip()
        else:
            lines.append(line)
    found = collections.defaultdict(list)
    for line in lines:
        if m := re.match(r"(\S+): first frame (\d+) ms", line):
            found[f"page, {m[1]}: first frame, ms"] = float(m[2])
        elif m := re.match(r"(\S+): (key to sound(?: after a stall)?) ([\d.]+) ms", line):
            found[f"page, {m[1]}: {m[2]}, ms, median of its presses"].append(float(m[3]))
        elif m := re.match(r"(\S+): (\d+) cuts, (\d+) too late", line):
            found[f"page, {m[1]}: key cuts"] = float(m[2])
            found[f"page, {m[1]}: key cuts too late"] = float(m[3])
        elif m := re.match(r"(\S+): layout shift ([\d.]+)", line):
            found[f"page, {m[1]}: layout shift"] = float(m[2])
        elif m := re.match(r"(.*?): \{(.*)\}$", line):
            label = re.sub(r" \(output latency [^)]*\)", "", m[1])
            for key, value, unit in re.findall(r"(\w+): '([\d.]+) (%|/s)'", m[2]):
                if key in ("tabProcess", "moments", "wholeBrowser"):
                    name = {"tabProcess": "the tab's CPU, %", "moments": "moments a second",
                            "wholeBrowser": "the whole browser's CPU, %"}[key]
                    found[f"page, {label}: {name}"] = float(value)
    return found

rounds = collections.defaultdict(lambda: collections.defaultdict(list))  # figure -> side -> per round
order = []
for kind, read in (("window", window_figures), ("page", page_figures)):
    for side in ("older", "this"):
        for path in sorted(glob.glob(os.path.join(log, f"{kind}.{side}.*.txt"))):
            with open(path) as f:
                for name, value in read(f.read()).items():
                    if name not in order:
                        order.append(name)
                    rounds[name][side].append(statistics.median(value) if isinstance(value, list) else value)

def shown(values):
    if not values:
        return "-"
    digits = 0 if max(values) >= 100 else 1 if max(values) >= 10 else 2
    med = statistics.median(values)
    return f"{med:.{digits}f} ({min(values):.{digits}f} to {max(values):.{digits}f}, {len(values)} rounds)"

print(f"| figure | older build, {older_commit} | this build, {this_commit} |")
print("|---|---|---|")
for name in order:
    print(f"| {name} | {shown(rounds[name]['older'])} | {shown(rounds[name]['this'])} |")
PY
echo "each run's own output: $log" >&2
