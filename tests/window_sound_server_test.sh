#!/usr/bin/env bash
# A key just after the sound card rested, played through a real sound
# server: PulseAudio of its own, with a null sink whose monitor is
# recorded. Once the title tune is over the card rests; a wink on the
# Program screen then wakes it, and every sample of the wink's tone must
# reach the server, as many as the headless runner makes. SDL's disk and
# dummy drivers cannot show this: they take what is queued whatever a
# server would have done with a stream that stood still.
#
#   window_sound_server_test.sh path/to/bobblekin
set -euo pipefail

bin=${1:?usage: window_sound_server_test.sh path/to/bobblekin}
for tool in Xvfb xdotool pulseaudio pactl parec python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_sound_server_test: $tool is missing; install it with: apt-get install xvfb xdotool pulseaudio pulseaudio-utils python3" >&2
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_session.sh"
pulse_pid="" parec_pid=""
cleanup_server() {
  [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  cleanup
}
trap cleanup_server EXIT

fail() {
  echo "window_sound_server_test: $*" >&2
  for log in stderr pulse.log; do [ -f "$tmp/$log" ] && sed "s/^/  $log: /" "$tmp/$log" >&2; done
  exit 1
}

start_xvfb || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11
# A home and a runtime folder of its own: the server's socket, cookie and
# settings stay here, and meet no other server on the machine.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER

# The card's own format, so that the monitor holds the samples as played.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  -L "module-null-sink sink_name=card rate=48000 channels=1 format=s16le" \
  -L module-native-protocol-unix >"$tmp/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
pactl set-default-sink card
parec -d card.monitor --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20 >"$tmp/heard.raw" &
parec_pid=$!

start=$(date +%s.%N)
start_window env SDL_AUDIODRIVER=pulseaudio "$bin" --scale 1
grep -q "no audio device" "$tmp/stderr" && fail "the window found no sound device on the server"
# Past the title to the Program screen, as in the headless script below.
sleep_until() { sleep "$(python3 -c "import sys; print(max(0.0, $start + $1 - float(sys.argv[1])))" "$(date +%s.%N)")"; }
sleep_until 1;   xdotool key space
sleep_until 1.7; xdotool key y
sleep_until 2.2; xdotool key n
sleep_until 3.2; xdotool key 2
# The tune is over just before 80 s; the card rests a second later, and
# closes three seconds after that: the wink comes while it rests, open.
sleep_until 82
xdotool key w
sleep 2
kill -TERM "$app_pid"  # the window closes in order
wait "$app_pid" 2>/dev/null || true
app_pid=""
sleep 0.3
kill "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
parec_pid=""

printf 'wait 1s\nkey space\nwait 700ms\nkey y\nwait 500ms\nkey n\nwait 1s\nkey 2\nwait 78800ms\nkey w\nwait 2s\n' >"$tmp/wink.txt"
"$bin" --headless --script "$tmp/wink.txt" --wav "$tmp/made.wav" 2>"$tmp/stderr" || fail "the headless run failed"

python3 - "$tmp/heard.raw" "$tmp/made.wav" <<'PY' || fail "the wink after the rest did not reach the server whole"
import array, sys, wave
heard = array.array("h")
with open(sys.argv[1], "rb") as f:
    heard.frombytes(f.read())
with wave.open(sys.argv[2]) as w:
    made = array.array("h", w.readframes(w.getnframes()))
rate = 48000

def last_sound(samples):
    """The last stretch of sound after a second or more of silence: its
    first sample, its span and how many of its samples are not silent."""
    quiet, first, last = 0, None, None
    for i, x in enumerate(samples):
        if x == 0:
            quiet += 1
            continue
        if first is None or quiet >= rate:
            first = i
            count = 0
        quiet = 0
        last = i
        count += 1
    if first is None:
        return None
    return first, last - first + 1, count

made_wink, heard_wink = last_sound(made), last_sound(heard)
if made_wink is None or heard_wink is None:
    sys.exit("no wink after a silence: made %s, heard %s" % (made_wink, heard_wink))
if heard_wink[0] < 70 * rate:
    sys.exit(f"the sound the server heard last begins at {heard_wink[0] / rate:.2f} s, before the tune was over")
_, made_span, made_count = made_wink
_, heard_span, heard_count = heard_wink
print(f"wink: made {made_span} samples ({made_count} not silent), heard {heard_span} ({heard_count})")
# Every sample, give or take where the tone's first and last edges fall.
if abs(heard_span - made_span) > 48 or abs(heard_count - made_count) > 48:
    sys.exit(f"the server heard {heard_span} samples of the wink ({heard_count} not silent), "
             f"the machine made {made_span} ({made_count})")
PY
echo "window_sound_server_test: all passed"
