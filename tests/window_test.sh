#!/usr/bin/env bash
# The window front end as a person meets it: a real window on a virtual X
# display, SDL's disk audio driver standing in for the sound card, keys typed
# through the X server. What the window shows is compared with what the
# headless runner draws for the same keys.
#
#   window_test.sh path/to/bobblekin [--first]
#
# With --first it stops after the first check (an installed program's
# window, scaled and resized, and its sound), and says where the window
# module it loaded is.
set -euo pipefail

bin=${1:?usage: window_test.sh path/to/bobblekin [--first]}
first_only=0
[ "${2:-}" = --first ] && first_only=1
for tool in Xvfb xdotool import convert compare identify xwininfo python3 openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_test: $tool is missing; install it with: apt-get install xvfb xdotool imagemagick x11-utils python3 openbox" >&2
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_session.sh"
. "$(dirname "$0")/window_helpers.sh"

# The X server picks a free display itself and tells us which.
start_xvfb || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11
# A home of its own: the window reads and writes its settings there, and
# puts its captures in its pictures folder; a real user's files stay untouched.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
mkdir -p "$HOME"
settings="$XDG_CONFIG_HOME/bobblekin/settings.toml"
captures="$HOME/Pictures/bobblekin"

# The state both front ends are brought to: past the title, sound on, dark
# background, on the Build screen.
cat >"$tmp/build.txt" <<SCRIPT
wait 1s
key space
wait 700ms
key y
wait 500ms
key n
wait 1s
screenshot $tmp/reference.png
SCRIPT
"$bin" --headless --script "$tmp/build.txt" || fail "the headless run for the reference picture failed"

# Every pixel of the rectangle is black.
expect_black() {
  local crop=$1 what=$2
  local most
  most=$(convert "$tmp/shot.png" -crop "$crop" +repage -format '%[fx:maxima]' info:)
  [ "$most" = "0" ] || fail "$what is not black (brightest $most)"
}

type_to_build_screen() {
  sleep 1
  xdotool key space  # any key ends the title's wait
  sleep 0.7
  xdotool key y      # sound of the expressions on
  sleep 0.5
  xdotool key n      # dark background
}

# The title tune under the screens, with the expressions' tones over it: in
# the stream, the tune's first notes where the sound begins, and a wink's C7
# later while the tune is still playing. Prints nothing; fails by status.
expect_tune_and_wink() {
  tune_and_wink "$1" "$2" || fail "$2: the tune or the wink's tone is missing from the sound stream"
}

# Waits (up to 10 s) until the sound stream $1 holds the tune and the wink,
# as a machine that falls behind on a busy computer sounds the wink late.
wait_for_wink() {
  for _ in $(seq 20); do
    tune_and_wink "$1" "$2" 2>/dev/null && return 0
    sleep 0.5
  done
  return 0  # expect_tune_and_wink says what is missing
}

tune_and_wink() {
  python3 - "$1" "$2" <<'PY'
import array, math, sys
samples = array.array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
rate = 48000
def amplitude(start, length, hz):
    seg = samples[start:start + length]
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in seg:
        s1, s2 = x + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / max(len(seg), 1)
first = next(i for i, x in enumerate(samples) if abs(x) > 300)
# The first notes: C3 alone on the PC's speaker; C3, E4 and C6 on the PCjr.
chord = [130.81] if sys.argv[2] == "pc" else [130.81, 329.63, 1046.50]
stranger = amplitude(first + 960, 9600, 880.0) + 1.0
ok = all(amplitude(first + 960, 9600, hz) > 10 * stranger for hz in chord)
# The wink's C7 (2,093 Hz) somewhere after the first seconds, in 50 ms steps.
step = rate // 20
wink = max(amplitude(i, step, 2093.3) for i in range(first + 3 * rate, len(samples) - step, step))
ok = ok and wink > 300
sys.exit(0 if ok else 1)
PY
}

# What the card played (its stream $1) is the replay's sound of the
# recorded session $2, stretch for stretch: keys that come while the tune
# plays, when the window makes the sound ahead, cut it, and a cut that left
# what was made ahead, or made a sample twice, would break a stretch in the
# middle of a sound, or play it again. Silence may be left out (a key drops
# silence that waits; a woken card starts with its sound), and a card held
# up plays silence of its own, but nothing else. $3 names the session.
expect_card_plays_replay() {
  "$bin" --headless --script "$2" --wav "$tmp/replay.wav" 2>"$tmp/stderr" || fail "$3: the replay with its sound failed"
  python3 - "$1" "$tmp/replay.wav" <<'PY' || fail "$3: what the card played is not the replay's sound, stretch for stretch"
import array, sys, wave
card = array.array("h")
with open(sys.argv[1], "rb") as f:
    card.frombytes(f.read())
with wave.open(sys.argv[2]) as w:
    made = array.array("h", w.readframes(w.getnframes()))
made_bytes = made.tobytes()
i, then, played = 0, 0, 0  # then: where the last stretch ended in the replay's sound
while i < len(card):
    while i < len(card) and card[i] == 0:
        i += 1
    if i + 64 > len(card):
        break
    # Only ever on from the last stretch: silence is left out, never sound.
    at = made_bytes.find(card[i:i + 64].tobytes(), 2 * then)
    while at >= 0 and at % 2:
        at = made_bytes.find(card[i:i + 64].tobytes(), at + 1)
    if at < 0:
        # The card plays on a little past the close, what was made ahead.
        if len(made) - then < 48000 // 2:
            break
        sys.exit(f"the card's sound at {i / 48000:.3f} s is nowhere in the replay's")
    j, at = 0, at // 2
    while i + j < len(card) and at + j < len(made) and card[i + j] == made[at + j]:
        j += 1
    # Where they part, one of them must be silent: silence left out, or a
    # card that ran dry.
    if i + j < len(card) and at + j < len(made) and card[i + j] != 0 and made[at + j] != 0:
        sys.exit(f"the card's sound at {(i + j) / 48000:.3f} s breaks off from the replay's in the middle of a sound")
    played, then, i = played + j, at + j, i + j
if played < 48000:
    sys.exit(f"the card played only {played} samples of the replay's sound")
PY
}

# A renderer built on OpenGL loads the system's GL driver (here Mesa's
# software one, with its threads): the window must not, unless the user asks
# for it through SDL's own variables, which stay in charge.
gl_driver_loaded() { grep -qE 'libGLX|libGL\.so|swrast|llvmpipe|libgallium' "/proc/$1/maps"; }
# Mesa's driver leaves allocations behind when it is unloaded, where no leak
# suppression can name it, so a sanitizer build does not ask for it.
asan=0
if grep -qa __asan_init "$bin"; then asan=1; fi

# 1. The 4:3 picture at scale 3 (960 x 720), drawn without OpenGL; then the
#    window made larger, smaller, narrower: the largest 4:3 picture that fits,
#    centred, with black bars; then sound.
start_window env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$bin" --scale 3
type_to_build_screen
expect_picture "$wid" 960 720 960x720+0+0 aspect
if gl_driver_loaded "$app_pid"; then fail "the window loaded an OpenGL driver though nobody asked for one"; fi
module=$(grep -o '/[^ ]*/bobblekin-window\.so$' "/proc/$app_pid/maps" | head -n1 || true)
size_then=$(stat -c %s "$tmp/audio.raw")

xdotool windowsize "$wid" 1100 800
expect_picture "$wid" 1100 800 1066x800+17+0 resized
expect_black 17x800+0+0 "the bar left of the picture"
expect_black 17x800+1083+0 "the bar right of the picture"

# A little smaller than the whole multiple: the picture shrinks only as much.
xdotool windowsize "$wid" 950 712
expect_picture "$wid" 950 712 949x712+0+0 "slightly smaller"

xdotool windowsize "$wid" 900 720
expect_picture "$wid" 900 720 900x675+0+22 narrower
expect_black 900x22+0+0 "the bar above the picture"
expect_black 900x23+0+697 "the bar below the picture"

xdotool key 2   # the Program screen
sleep 0.5
xdotool key w   # a wink, with its tone
wait_for_wink "$tmp/audio.raw" pc
close_and_expect_exit
size_now=$(stat -c %s "$tmp/audio.raw")
[ "$size_now" -gt "$size_then" ] || fail "the sound stream stopped: the audio file did not grow ($size_then bytes)"
# The tone of the wink is in the stream: some sample stands well clear of silence.
python3 - "$tmp/audio.raw" <<'PY' || fail "the audio stream holds no sound, only silence"
import array, sys
samples = array.array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
sys.exit(0 if max(map(abs, samples), default=0) > 8000 else 1)
PY
if grep -q "no audio device" "$tmp/stderr"; then fail "the disk audio driver was not taken as a sound card"; fi
expect_tune_and_wink "$tmp/audio.raw" pc

# The PCjr plays the tune's three voices on its sound generator.
rm -f "$tmp/audio.raw"
start_window env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$bin" --scale 2 --machine pcjr
type_to_build_screen
xdotool key 2
sleep 0.5
xdotool key w
wait_for_wink "$tmp/audio.raw" pcjr
close_and_expect_exit
expect_tune_and_wink "$tmp/audio.raw" pcjr
if [ "$first_only" = 1 ]; then
  echo "window_test: the first check passed, with the window module $module"
  exit 0
fi

# 2. Square pixels at scale 2: every screen pixel a 2 x 2 block; made a
#    little smaller, the largest 16:10 picture that fits. With no sound card
#    the program says so once and runs silent. The user's SDL_RENDER_DRIVER
#    is obeyed: OpenGL, where the build can take it.
renderer=()
if [ "$asan" = 0 ]; then renderer=(SDL_RENDER_DRIVER=opengl); fi
start_window env "${renderer[@]}" SDL_AUDIODRIVER=no-such-driver "$bin" --scale 2 --no-aspect
type_to_build_screen
expect_picture "$wid" 640 400 640x400+0+0 square
if [ "$asan" = 0 ] && ! gl_driver_loaded "$app_pid"; then fail "SDL_RENDER_DRIVER=opengl was not obeyed"; fi
xdotool windowsize "$wid" 630 390
expect_picture "$wid" 630 390 624x390+3+0 "square, slightly smaller"
close_and_expect_exit
[ "$(grep -c 'running without sound' "$tmp/stderr")" = 1 ] || fail "no single message about running silent"

# A scale too large for the desktop (1280 x 1024 here): the largest that
# fits, said in one line.
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 5
type_to_build_screen
expect_picture "$wid" 1280 960 1280x960+0+0 "scale lowered to fit"
close_and_expect_exit
[ "$(grep -c 'scale' "$tmp/stderr")" = 1 ] &&
  grep -q '^bobblekin: --scale 5 is larger than the desktop (1280 x 1024); using --scale 4\.$' "$tmp/stderr" ||
  fail "no single line saying the scale was lowered"

# 3. No display: one line naming the way out, status 1. Both an X display
#    that is not there and none at all, where SDL would otherwise draw into
#    memory and leave an invisible window running.
expect_no_window() {
  local what=$1
  shift
  local status=0
  timeout 10 env "$@" "$bin" >"$tmp/out" 2>"$tmp/stderr" || status=$?
  [ "$status" = 1 ] || fail "$what: the program ended with status $status, not 1"
  grep -q "^bobblekin: cannot open a window: .*Run it on a desktop, or use --headless --script FILE.$" "$tmp/stderr" ||
    fail "$what: no message naming the fix"
  [ "$(wc -l <"$tmp/stderr")" = 1 ] || fail "$what: more than the program's one line: $(cat "$tmp/stderr")"
}
expect_no_window "an X display that is not there" DISPLAY=":$(( $(head -n1 "$tmp/display") + 100 ))"
expect_no_window "no display at all" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp"
expect_no_window "no display and no runtime folder" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR

# 4. The window is a module of the program's, loaded only for a window:
#    the program itself does not link SDL, runs headless without the module,
#    and without it names the fix in one line.
if ldd "$bin" | grep -q libSDL2; then fail "the program links SDL; only its window module should"; fi
mkdir "$tmp/alone"
cp "$bin" "$tmp/alone/"
alone="$tmp/alone/$(basename "$bin")"
printf 'wait 1s\nscreenshot %s\n' "$tmp/alone.png" >"$tmp/alone.txt"
"$alone" --headless --script "$tmp/alone.txt" 2>"$tmp/stderr" || fail "a headless run without the window module failed"
status=0
(cd "$(dirname "$bin")" && timeout 10 "$alone" >"$tmp/out" 2>"$tmp/stderr") || status=$?
[ "$status" = 1 ] || fail "without its window module the program ended with status $status, not 1"
[ "$(wc -l <"$tmp/stderr")" = 1 ] &&
  grep -q "^bobblekin: cannot open a window: its module [^ ]* is in neither .*/lib/bobblekin/ nor .*alone/\. .*, or use --headless --script FILE.$" \
    "$tmp/stderr" || fail "without its window module: no one-line message naming the fix"

# 5. The window's own keys. None reaches the machine; each says in the title
#    what it did, and the title goes back to plain "bobblekin — PC" after.
expect_title() {
  local want=$1 got=""
  for _ in $(seq 100); do
    got=$(plain_title)
    # shellcheck disable=SC2254 # $want may hold a pattern (a file's name)
    case "$got" in "bobblekin — "$want | "bobblekin - "$want | $want) return 0 ;; esac
    sleep 0.1
  done
  fail "the window's title is '$got', not bobblekin — $want"
}
# The loudest the wink's C7 (2,093 Hz) is, over 50 ms steps, in a stream of
# 16-bit samples from byte FROM to byte TO (a WAV file: all its sound).
c7_level() {
  python3 - "$@" <<'PY'
import array, math, sys, wave
path = sys.argv[1]
samples = array.array("h")
if path.endswith(".wav"):
    with wave.open(path) as w:
        assert w.getframerate() == 48000 and w.getnchannels() == 1 and w.getsampwidth() == 2
        samples.frombytes(w.readframes(w.getnframes()))
else:
    with open(path, "rb") as f:
        f.seek(int(sys.argv[2]) & ~1)
        samples.frombytes(f.read((int(sys.argv[3]) - int(sys.argv[2])) & ~1))
rate, step = 48000, 2400
def amplitude(seg, hz):
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in seg:
        s1, s2 = x + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / len(seg)
print(int(max((amplitude(samples[i:i + step], 2093.3) for i in range(0, len(samples) - step, step // 2)), default=0)))
PY
}
audio_size() { stat -c %s "$tmp/audio.raw"; }
# The level of C7 in what the card played while a wink was made.
wink_on_card() {
  local from
  from=$(audio_size)
  xdotool key w
  sleep 1.2
  c7_level "$tmp/audio.raw" "$from" "$(audio_size)"
}

# The picture at the title, as the headless runner has it.
printf 'wait 1s\nscreenshot %s\n' "$tmp/title.png" >"$tmp/title.txt"
"$bin" --headless --script "$tmp/title.txt" || fail "the headless run for the title's picture failed"

rm -f "$tmp/audio.raw"
start_window env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$bin" --scale 1 --no-aspect
type_to_build_screen
sleep 0.5
# Ctrl+F5: the headless runner's PNG of the same screen, byte for byte, in
# the pictures folder; a second one beside it, not over it.
xdotool key ctrl+F5
expect_title "screenshot saved as bobblekin-*.png"
xdotool key ctrl+F5
for _ in $(seq 100); do [ "$(find "$captures" -name 'bobblekin-*.png' | wc -l)" -ge 2 ] && break; sleep 0.1; done
shots=("$captures"/bobblekin-*.png)
[ "${#shots[@]}" = 2 ] || fail "two screenshots should be two files in $captures, not ${#shots[@]}"
for shot in "${shots[@]}"; do
  [[ "$(basename "$shot")" =~ ^bobblekin-[0-9]{4}(-[0-9]{2}){5}(-2)?\.png$ ]] || fail "a screenshot is named $(basename "$shot")"
  cmp -s "$shot" "$tmp/reference.png" || fail "the screenshot $shot is not the headless runner's picture of the Build screen"
done
for _ in $(seq 40); do [ "$(xdotool getwindowname "$wid")" = "bobblekin — PC" ] && break; sleep 0.1; done
[ "$(xdotool getwindowname "$wid")" = "bobblekin — PC" ] || fail "the title did not go back to bobblekin — PC after the notice"

xdotool key 2   # the Program screen, where W winks
sleep 0.5

# Ctrl+F6, a wink, Ctrl+F6: a WAV in the pictures folder holding the wink as
# the machine made it, whatever the volume; the card plays it at the volume.
# Sets card_level and wav_level, the wink's C7 in each.
record_a_wink() {
  local from before heard
  before=$(find "$captures" -name '*.wav' 2>/dev/null | wc -l)
  from=$(audio_size)
  xdotool key ctrl+F6
  expect_title "recording the sound"
  xdotool key w
  sleep 1.2
  # The recording ends once the card has played the wink: a window held up
  # (a busy disk under the card's file) takes keys that waited together at
  # one moment, and the wink would not have sounded yet.
  for _ in $(seq 40); do
    [ "$(c7_level "$tmp/audio.raw" "$from" "$(audio_size)")" -gt 1000 ] && break
    sleep 0.1
  done
  # Then until the card has played half a second more: the tone (a fifth of
  # a second) is whole in both, however far a starved machine falls behind.
  heard=$(audio_size)
  for _ in $(seq 100); do [ "$(audio_size)" -ge $((heard + 48000)) ] && break; sleep 0.1; done
  xdotool key ctrl+F6
  expect_title "recording saved as bobblekin-*.wav"
  card_level=$(c7_level "$tmp/audio.raw" "$from" "$(audio_size)")
  recording=$(ls -t "$captures"/*.wav | head -n1)
  [ "$(find "$captures" -name '*.wav' | wc -l)" = $((before + 1)) ] || fail "a recording did not make one new file in $captures"
  wav_level=$(c7_level "$recording")
  [ "$wav_level" -gt 1000 ] || fail "the recording $recording does not hold the wink's C7 (level $wav_level)"
}
level_ratio() {
  python3 -c "import sys; r = $1 / $2; sys.exit(0 if $3 < r < $4 else 1)"
}
record_a_wink
level_ratio "$card_level" "$wav_level" 0.8 1.25 ||
  fail "at full volume the card played the wink's C7 at level $card_level, the recording holds $wav_level"

# Ctrl+F7 five times: the card plays the same sound at half the level; the
# recording still holds the machine's own.
xdotool key ctrl+F7 ctrl+F7 ctrl+F7 ctrl+F7 ctrl+F7
expect_title "volume 50 %"
record_a_wink
level_ratio "$card_level" "$wav_level" 0.4 0.6 ||
  fail "at volume 50 % the card played the wink's C7 at level $card_level, the recording holds $wav_level"

# Ctrl+F9: nothing reaches the card; again: the volume as it was.
xdotool key ctrl+F9
expect_title "muted"
sleep 0.3  # what the card had queued before the mute plays out first
from=$(audio_size)
xdotool key w
sleep 1.2
muted=$(c7_level "$tmp/audio.raw" "$from" "$(audio_size)")
[ "$muted" -lt 50 ] || fail "muted, the card still played the wink's C7 (level $muted)"
xdotool key ctrl+F9
expect_title "volume 50 %"

# Alt+Pause: virtual time stands still. Nothing is played and the picture
# stays as it is while paused, keys go nowhere; a recording made across the
# pause holds only the time the machine ran.
xdotool key ctrl+F6
expect_title "recording the sound"
started=$(date +%s%N)
xdotool key w alt+Pause
expect_title "paused"
sleep 0.3
paused_at=$(audio_size)
paused_mtime=$(stat -c %.9Y "$tmp/audio.raw")
import -window "$wid" "$tmp/paused1.png"
xdotool key 1   # would go to the Build screen
sleep 2
import -window "$wid" "$tmp/paused2.png"
[ "$(audio_size)" = "$paused_at" ] || fail "the sound went on while the machine was paused"
[ "$(compare -metric AE "$tmp/paused1.png" "$tmp/paused2.png" null: 2>&1 || true)" = 0 ] ||
  fail "the screen changed while the machine was paused"
xdotool key alt+Pause
expect_title "running"
sleep 1
xdotool key ctrl+F6
expect_title "recording saved as bobblekin-*.wav"
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
recording=$(ls -t "$captures"/*.wav | head -n1)
recorded_ms=$(python3 -c "import wave, sys; w = wave.open(sys.argv[1]); print(w.getnframes() * 1000 // w.getframerate())" "$recording")
# The pause lasted over two seconds; a machine that ran on would have made
# sound for all of the recording's time.
[ $((recorded_ms + 1500)) -lt "$elapsed_ms" ] ||
  fail "the recording across a pause holds ${recorded_ms} ms of sound over ${elapsed_ms} ms: the machine ran on while paused"
# The card, closed while paused, opened again (the disk driver writes its file afresh).
[ "$(stat -c %.9Y "$tmp/audio.raw")" != "$paused_mtime" ] || fail "the sound did not go on after the pause"
import -window "$wid" "$tmp/resumed.png"
[ "$(compare -metric AE "$tmp/resumed.png" "$tmp/reference.png" null: 2>&1 || true)" != 0 ] ||
  fail "the 1 pressed while paused reached the machine (the Build screen is shown)"

# Ctrl+Alt+Home: off and on again, the title screen as at power-on.
xdotool key ctrl+alt+Home
expect_title "switched off and on again"
cp "$tmp/title.png" "$tmp/reference.png"
expect_picture "$wid" 320 200 320x200+0+0 "after switching off and on"
close_and_expect_exit

# The volume stays; the next run reads it and goes on from it. Alt+Enter's
# full screen stays too.
grep -qx 'volume = 50' "$settings" || fail "the volume was not written to $settings"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1
xdotool key ctrl+F8
expect_title "volume 60 %"
xdotool key alt+Return
expect_title "full screen on"
close_and_expect_exit
grep -qx 'volume = 60' "$settings" && grep -qx 'fullscreen = true' "$settings" ||
  fail "the volume and full screen were not written to $settings"
# The next run starts in full screen, and Alt+Enter leaves it.
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 1280x1024 ] || fail "full screen was not taken from the settings (the window is $geometry)"
xdotool key alt+Return
expect_title "full screen off"
close_and_expect_exit
grep -qx 'fullscreen = false' "$settings" || fail "full screen was not taken from the settings, or leaving it not written"

# Options on the command line win for the run, and are not written; the
# settings fill in the rest.
printf 'scale = 2\ncapture_dir = "%s"\n' "$tmp/from-settings" >"$settings"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --capture-dir "$tmp/given"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 320x240 ] || fail "--scale 1 did not win over the settings' scale 2 (the window is $geometry)"
xdotool key ctrl+F5
expect_title "screenshot saved as *"
close_and_expect_exit
[ "$(ls "$tmp/given")" != "" ] || fail "--capture-dir did not win over the settings' capture folder"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 640x480 ] || fail "the settings' scale 2 was not taken (the window is $geometry)"
xdotool key ctrl+F5
expect_title "screenshot saved as *"
close_and_expect_exit
[ "$(ls "$tmp/from-settings")" != "" ] || fail "the settings' capture folder was not taken"

# With --pause-unfocused the machine stands still while another window has
# the focus (here the desktop's root window); without it, it runs on.
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --pause-unfocused
xdotool windowfocus "$root"
expect_title "paused"
xdotool windowfocus --sync "$wid"
expect_title bobblekin
close_and_expect_exit
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1
xdotool windowfocus "$root"
sleep 0.5
[ "$(plain_title)" = bobblekin ] || fail "the machine paused out of focus without --pause-unfocused"
close_and_expect_exit

# A damaged settings file: one line naming it, set aside, the defaults taken;
# and, for a parent who sees no terminal, said over the picture: the title
# screen's foot, black on its own, holds the band's white letters.
printf 'volume = [\n' >"$settings"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1
inked=0
for _ in $(seq 20); do
  import -window "$wid" "$tmp/shot.png" 2>/dev/null || true
  inked=$(convert "$tmp/shot.png" -crop 320x24+0+216 +repage -fill black +opaque white -fill white -opaque white \
            -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0)
  [ "$inked" -gt 100 ] && break
  sleep 0.2
done
[ "$inked" -gt 100 ] || fail "the damaged settings file was not said over the picture ($inked white pixels at its foot)"
close_and_expect_exit
[ "$(grep -c 'settings' "$tmp/stderr")" = 1 ] &&
  grep -q "^bobblekin: the settings file $settings is damaged (.*); starting from the defaults, the damaged file kept as $settings\.damaged-[0-9]\{4\}\(-[0-9][0-9]\)\{5\}\.$" \
    "$tmp/stderr" || fail "no single line naming the damaged settings file"
ls "$settings".damaged-* >/dev/null 2>&1 || fail "the damaged settings file was not set aside"
[ ! -e "$settings" ] || fail "the damaged settings file is still in place"

# A save keeps what the user wrote: the volume's line added after the last
# value, before the table; the comment, the unknown key and the table stay;
# what this version does not know is named once as the window starts.
printf '# my comment\nmachine = "pcjr"\nfoo = 1\n\n[bar]\nx = 1\n' >"$settings"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1
xdotool key ctrl+F7
expect_title "volume 90 %"
close_and_expect_exit
[ "$(cat "$settings")" = "$(printf '# my comment\nmachine = "pcjr"\nfoo = 1\nvolume = 90\n\n[bar]\nx = 1')" ] ||
  fail "a save did not keep the settings file as written: $(cat "$settings")"
[ "$(grep -c 'foo and bar, which this version does not know' "$tmp/stderr")" = 1 ] ||
  fail "the settings' unknown keys were not named once"
rm -f "$settings"

# 6. The session recorded: --record FILE holds every key at the cycle the
#    window handed it to the machine, from power-on to the close; the
#    headless runner replays it to the very screen the window showed, with
#    the same trace every time. Ctrl+Shift+F6 started after the first keys
#    records the same session from power-on; Ctrl+Shift+F5 makes a video
#    with a picture and a sound. (Ctrl+Alt+F5 and F6 do the same, but an X
#    server keeps those keys to itself.)
rm -rf "$captures"
start_window env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$bin" --scale 1 --record "$tmp/session.txt"
sleep 1
xdotool key space
sleep 0.7
xdotool key ctrl+shift+F6
expect_title "recording the session"
xdotool key ctrl+shift+F5
expect_title "recording a video and the session"
# The face of examples/build_a_face.txt, typed.
xdotool key --delay 150 y n Return space space Return Return space Return Return Escape space Return Return Return \
  Return space space
# The last key comes after a long silence, which the window sleeps through
# rather than waking at every tick: the replay still ends on the same screen.
sleep 2.5
xdotool key Return
sleep 1
xdotool key ctrl+shift+F5
expect_title "video saved as bobblekin-*.mp4"
xdotool key ctrl+F5
expect_title "screenshot saved as bobblekin-*.png"
xdotool key ctrl+shift+F6
expect_title "session saved as bobblekin-*.txt"
close_and_expect_exit
[ -s "$tmp/session.txt" ] || fail "--record left no session file"
shot=("$captures"/bobblekin-*.png) later=("$captures"/bobblekin-*.txt) video=("$captures"/bobblekin-*.mp4)
[ "${#shot[@]}" = 1 ] && [ -f "${shot[0]}" ] || fail "no screenshot of the face in $captures"
[ "${#later[@]}" = 1 ] && [ -f "${later[0]}" ] || fail "Ctrl+Shift+F6 left no session script in $captures"
[ "${#video[@]}" = 1 ] && [ -f "${video[0]}" ] || fail "Ctrl+Shift+F5 left no video in $captures"
[ "$(grep -c '^press ' "$tmp/session.txt")" = 20 ] ||
  fail "the recorded session holds $(grep -c '^press ' "$tmp/session.txt") keys, not the 20 typed"
! cmp -s "${shot[0]}" "$tmp/reference.png" || fail "the keys typed did not build a face (the Build screen is shown)"
# Each replay ends on the window's last screen, byte for byte, and traces the same twice.
replay() {
  local script=$1 what=$2 n
  for n in 1 2; do
    cp "$script" "$tmp/replay.txt"
    printf 'screenshot %s\n' "$tmp/replay-$n.png" >>"$tmp/replay.txt"
    "$bin" --headless --script "$tmp/replay.txt" --trace "$tmp/trace-$n.txt" 2>"$tmp/stderr" ||
      fail "$what: the headless replay failed"
  done
  cmp -s "$tmp/replay-1.png" "${shot[0]}" ||
    fail "$what: the replay does not end on the window's screenshot (kept as ${TMPDIR:-/tmp}/window_test_replay.png)" \
         "$(cp "$tmp/replay-1.png" "${TMPDIR:-/tmp}/window_test_replay.png")"
  cmp -s "$tmp/replay-1.png" "$tmp/replay-2.png" || fail "$what: two replays end on different screens"
  [ -s "$tmp/trace-1.txt" ] && cmp -s "$tmp/trace-1.txt" "$tmp/trace-2.txt" || fail "$what: two replays trace differently"
}
replay "$tmp/session.txt" "--record"
expect_card_plays_replay "$tmp/audio.raw" "$tmp/session.txt" "the face session"
# The same machine, timer phase and keys at the same cycles; only the last
# wait differs, to its own stop.
cmp -s <(sed '$d' "$tmp/session.txt") <(sed '$d' "${later[0]}") ||
  fail "Ctrl+Shift+F6's session, started after the first key, is not the session from power-on"
replay "${later[0]}" "Ctrl+Shift+F6"
# Keys that land in the tune's rests (about a quarter of its time), each
# after the last key's follow-up, when sound is made ahead again: only
# silence waits after the cut, the card rests, and what the card played
# before the rest must not come round again.
start_window env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$bin" --scale 1 --record "$tmp/screens.txt"
sleep 1
xdotool key space
sleep 0.5
xdotool key --delay 330 y n 2 1 2 1 2 1 2 1 2 1 2 1 2 1
sleep 0.5
close_and_expect_exit
expect_card_plays_replay "$tmp/audio.raw" "$tmp/screens.txt" "switching screens while the tune plays"
if command -v ffprobe >/dev/null; then
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "${video[0]}" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || fail "the video ${video[0]} holds the streams '$streams', not a picture and a sound"
fi
# Refused headless, like the window's other options.
"$bin" --headless --script "$tmp/title.txt" --record "$tmp/nowhere.txt" 2>"$tmp/stderr" && fail "--record was taken with --headless"
grep -q "^bobblekin: --record belongs to the window" "$tmp/stderr" || fail "--record with --headless: no message naming it"
[ ! -e "$tmp/nowhere.txt" ] || fail "a refused --record left a file"

# 7. Signals and losses. After a screenshot, SIGTERM, SIGINT and SIGHUP still
#    close the window in order, keeping the --record session and the
#    recordings under way. Until then those have no file under their names,
#    so that even SIGKILL leaves none. A session that cannot be written ends
#    the window with status 1, naming the file; a --record the window could
#    never write is refused with status 2 before it opens.
start_recordings() {
  rm -rf "$captures"
  # A shell starts what it runs in the background with SIGINT ignored, and
  # a test run under nohup everything with SIGHUP ignored (which the window
  # then rightly keeps): a terminal's Ctrl+C and hang-up reach a window
  # started as people start it.
  start_window env --default-signal=INT,HUP SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 "$@"
  sleep 1
  xdotool key space
  xdotool key ctrl+F5
  expect_title "screenshot saved as bobblekin-*.png"
  xdotool key ctrl+F6 ctrl+shift+F5 ctrl+shift+F6
  expect_title "recording the sound, a video and the session"
  [ "$(find "$captures" -type f \( -name '*.wav' -o -name '*.mp4' -o -name '*.txt' \) | wc -l)" = 0 ] ||
    fail "recordings under way are already files in $captures: $(ls "$captures")"
}
for signal in TERM INT HUP; do
  start_recordings --record "$tmp/session-$signal.txt"
  kill -"$signal" "$app_pid"
  expect_exit 0 "after SIG$signal"
  [ -s "$tmp/session-$signal.txt" ] || fail "SIG$signal after a screenshot lost the --record session"
  for kind in wav mp4 txt; do
    [ "$(find "$captures" -name "*.$kind" -size +0 | wc -l)" = 1 ] || fail "SIG$signal lost the .$kind recording under way"
  done
done
start_recordings --record "$tmp/session-KILL.txt"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
# (A file system without unnamed files keeps a temporary name a kill cannot
# clear; never the recording's own.)
[ "$(find "$captures" -type f \( -name '*.wav' -o -name '*.mp4' -o -name '*.txt' \) | wc -l)" = 0 ] &&
  [ ! -e "$tmp/session-KILL.txt" ] || fail "SIGKILL left recordings behind: $(ls "$captures")"

# The window ended under the program: its own X server ended, or the
# window destroyed as a window manager's kill does. Either closes it in
# order, as SIGTERM does, and says so in one line naming what it kept,
# with status 1.
expect_kept_after() {
  local what=$1 session=$2
  expect_exit 1 "after $what"
  [ -s "$session" ] || fail "$what lost the --record session"
  for kind in wav mp4 txt; do
    [ "$(find "$captures" -name "*.$kind" -size +0 | wc -l)" = 1 ] || fail "$what lost the .$kind recording under way"
  done
}
shared_display=$DISPLAY first_xvfb_pid=$xvfb_pid
start_xvfb || fail "a second Xvfb did not start"
own_display=$DISPLAY
start_recordings --record "$tmp/session-X.txt"
kill "$xvfb_pid"
expect_kept_after "the end of its X server" "$tmp/session-X.txt"
wait "$xvfb_pid" 2>/dev/null || true
export DISPLAY=$shared_display xvfb_pid=$first_xvfb_pid
first_xvfb_pid=""
[ "$(grep -c '^bobblekin: ' "$tmp/stderr")" = 2 ] &&
  grep -q "^bobblekin: the X connection to $own_display ended; the window closed in order, keeping $tmp/session-X.txt, .*\.txt, .*\.wav and .*\.mp4\.$" \
    "$tmp/stderr" || fail "the end of the X connection was not said in one line naming what was kept"
start_recordings --record "$tmp/session-destroyed.txt"
xdotool windowclose "$wid"
expect_kept_after "the window destroyed" "$tmp/session-destroyed.txt"
grep -q "^bobblekin: the window was destroyed; the window closed in order, keeping $tmp/session-destroyed.txt, " "$tmp/stderr" ||
  fail "the window destroyed under the program was not said in one line"

# The captures folder removed while recordings run: made again as they end,
# with every one of them in it.
start_recordings
rm -rf "$captures"
close_and_expect_exit
for kind in wav mp4 txt; do
  [ "$(find "$captures" -name "*.$kind" -size +0 | wc -l)" = 1 ] || fail "the .$kind recording was lost with its folder"
done

# Its messages going to a pipe nobody reads any more: a message (a
# screenshot that fails, its folder now a file) does not end the window,
# which closes in order.
mkfifo "$tmp/messages"
cat "$tmp/messages" >/dev/null &
reader=$!
env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --record "$tmp/session-pipe.txt" --capture-dir "$tmp/shots" \
  2>"$tmp/messages" &
app_pid=$!
wait_for_window "$app_pid" 'bobblekin( — PC(jr)?)?' || fail "no window titled bobblekin appeared and took the focus within 60 s"
kill "$reader"
wait "$reader" 2>/dev/null || true
rm -rf "$tmp/shots"
touch "$tmp/shots"
xdotool key space ctrl+F5
expect_title "screenshot failed"
close_and_expect_exit
[ -s "$tmp/session-pipe.txt" ] || fail "a message to a closed pipe lost the --record session"

# --record into a FIFO nobody reads yet: the window never waits on it, and
# the session is written once the window has closed and a reader comes.
mkfifo "$tmp/session.fifo"
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --record "$tmp/session.fifo"
xdotool key space alt+Pause
expect_title paused
xdotool key alt+Pause
expect_title running
close_window "$wid" || fail "could not ask the window to close"
timeout 10 cat "$tmp/session.fifo" >"$tmp/session-from-fifo.txt" || fail "the session never came through the FIFO"
expect_exit 0 "once its FIFO was read"
grep -q '^press ' "$tmp/session-from-fifo.txt" || fail "the session through the FIFO holds no key"

# A user with no home at all (none in HOME nor in the password database):
# said once, and nothing kept, rather than kept in a folder all users share.
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
  chmod 755 "$tmp"
  start_window env -u HOME -u XDG_CONFIG_HOME SDL_AUDIODRIVER=no-such-driver \
    setpriv --reuid 54321 --regid 54321 --clear-groups "$bin" --scale 1
  xdotool key ctrl+F5
  expect_title "screenshot failed"
  close_and_expect_exit
  [ "$(grep -c 'no home folder is known' "$tmp/stderr")" = 1 ] &&
    grep -q "^bobblekin: no screenshot: no folder for captures is known" "$tmp/stderr" ||
    fail "a user without a home was not told once that nothing is kept"
  [ ! -e /tmp/Pictures ] || [ -z "$(find /tmp/Pictures -user 54321 2>/dev/null)" ] ||
    fail "a user without a home kept captures in the shared temporary folder"
fi

start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --record /dev/full
sleep 0.5
close_and_expect_exit 1
grep -q "^bobblekin: the session recording /dev/full is lost: cannot write /dev/full: No space left on device" "$tmp/stderr" ||
  fail "a lost --record session was not named"
for place in "$tmp/no-such-folder/session.txt" "$tmp"; do
  "$bin" --record "$place" 2>"$tmp/stderr" && status=0 || status=$?
  [ "$status" = 2 ] || fail "--record $place ended with status $status, not 2"
  grep -q "^bobblekin: --record $place: " "$tmp/stderr" || fail "--record $place: no message naming it"
done

# 8. What the window says goes over the picture on a layer of its own, and
#    never into the machine's screen: a screenshot taken while it shows is
#    the headless runner's picture still. Ctrl+F1 lists the window's keys
#    until the next key, which the list takes. Full screen without a window
#    manager covers the display and gives the window back as it was. The
#    window carries its icon, the class its menu entry names, and a title
#    that X tools read in the C locale.
"$bin" --headless --script "$tmp/build.txt" || fail "the headless run for the reference picture failed"
rm -rf "$captures"
start_window env LC_ALL=C LANG=C SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --no-aspect
type_to_build_screen
expect_picture "$wid" 320 200 320x200+0+0 "the Build screen, before the window speaks"
xprop -id "$wid" _NET_WM_ICON | grep 'Icon (64 x 64)' >/dev/null || fail "the window has no 64 x 64 _NET_WM_ICON"
[ "$(xprop -id "$wid" WM_CLASS)" = 'WM_CLASS(STRING) = "bobblekin", "bobblekin"' ] ||
  fail "the window's class is $(xprop -id "$wid" WM_CLASS), not bobblekin"
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../share/bobblekin.desktop")
[ -z "$desktop_class" ] || [ "$desktop_class" = bobblekin ] ||
  fail "the menu entry's StartupWMClass $desktop_class is not the window's class"
LC_ALL=C timeout 5 xdotool search --name '^bobblekin .+ PC$' | grep -qx "$wid" ||
  fail "xdotool search --name does not find the window in the C locale ($(xprop -id "$wid" WM_NAME))"

differs_from_reference() {
  import -window "$wid" "$tmp/shot.png" 2>/dev/null || return 1
  [ "$(compare -metric AE "$tmp/shot.png" "$tmp/reference.png" null: 2>&1 || true)" != 0 ]
}
xdotool key ctrl+F7
expect_title "volume 90 %"
said=0
for _ in $(seq 20); do differs_from_reference && { said=1; break; }; sleep 0.1; done
[ "$said" = 1 ] || fail "Ctrl+F7 said nothing over the picture"
LC_ALL=C timeout 5 xdotool search --name '^bobblekin' | grep -qx "$wid" ||
  fail "xdotool search --name does not find the window by its notice's title in the C locale ($(xprop -id "$wid" WM_NAME))"
xdotool key ctrl+F5
expect_title "screenshot saved as bobblekin-*.png"
differs_from_reference || fail "the screenshot's message is not over the picture"
shots=("$captures"/bobblekin-*.png)
[ "${#shots[@]}" = 1 ] && cmp -s "${shots[0]}" "$tmp/reference.png" ||
  fail "a screenshot taken while the window spoke is not the headless runner's picture"
sleep 5
expect_picture "$wid" 320 200 320x200+0+0 "the picture 5 s after the message"
expect_title bobblekin

xdotool key ctrl+F1
said=0
for _ in $(seq 20); do differs_from_reference && { said=1; break; }; sleep 0.1; done
[ "$said" = 1 ] || fail "Ctrl+F1 showed no list of keys over the picture"
xdotool key 2   # closes the list; the Program screen would come if it reached the machine
expect_picture "$wid" 320 200 320x200+0+0 "after the key list closed"
sleep 1
expect_picture "$wid" 320 200 320x200+0+0 "a second after the key list closed (the 2 reached the machine)"

# "Paused" stays over the picture for as long as the pause lasts.
xdotool key alt+Pause
expect_title paused
sleep 4
differs_from_reference || fail "4 s into a pause, nothing over the picture says so"
xdotool key alt+Pause
expect_title running
sleep 4
expect_picture "$wid" 320 200 320x200+0+0 "the picture after the pause"

xdotool key alt+Return
expect_picture "$wid" 1280 1024 1280x800+0+112 "full screen without a window manager"
xdotool key alt+Return
expect_picture "$wid" 320 200 320x200+0+0 "back from full screen"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 320x200 ] || fail "back from full screen the window is $geometry, not 320x200"
close_and_expect_exit

# The same with a window manager, which carries out full screen itself.
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --scale 1 --no-aspect
type_to_build_screen
expect_picture "$wid" 320 200 320x200+0+0 "the Build screen under a window manager"
xdotool key alt+Return
expect_picture "$wid" 1280 1024 1280x800+0+112 "full screen under a window manager"
xdotool key alt+Return
expect_picture "$wid" 320 200 320x200+0+0 "back from full screen under a window manager"
close_and_expect_exit
kill "$wm_pid" 2>/dev/null || true
wait "$wm_pid" 2>/dev/null || true

echo "window_test: all passed"
