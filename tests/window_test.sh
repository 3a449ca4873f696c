#!/usr/bin/env bash
# The window front end as a person meets it: a real window on a virtual X
# display, SDL's disk audio driver standing in for the sound card, keys typed
# through the X server. What the window shows is compared with what the
# headless runner draws for the same keys.
#
#   window_test.sh path/to/bobblekin
set -euo pipefail

bin=${1:?usage: window_test.sh path/to/bobblekin}
for tool in Xvfb xdotool import convert compare identify python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_test: $tool is missing; install it with: apt-get install xvfb xdotool imagemagick x11-utils python3" >&2
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_session.sh"

fail() {
  echo "window_test: $*" >&2
  [ -f "$tmp/stderr" ] && sed 's/^/  bobblekin: /' "$tmp/stderr" >&2
  exit 1
}

# The X server picks a free display itself and tells us which.
start_xvfb || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11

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

# Asks the window to close as a window manager does (WM_DELETE_WINDOW); xdotool
# can only destroy it, which no program survives.
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# Waits (up to about 5 s) until the window's picture, taken from the
# rectangle WxH+X+Y of a window of WINW x WINH and read back one sample at
# the middle of each screen pixel, is the reference picture exactly.
expect_picture() {
  local wid=$1 winw=$2 winh=$3 crop=$4 what=$5
  local diff="" size=""
  for _ in $(seq 25); do
    import -window "$wid" "$tmp/shot.png" 2>/dev/null || true
    if [ -f "$tmp/shot.png" ]; then
      size=$(identify -format '%wx%h' "$tmp/shot.png")
      if [ "$size" = "${winw}x${winh}" ]; then
        convert "$tmp/shot.png" -crop "$crop" +repage -sample '320x200!' "$tmp/sampled.png"
        diff=$(compare -metric AE "$tmp/sampled.png" "$tmp/reference.png" null: 2>&1 || true)
        [ "$diff" = "0" ] && return 0
      fi
    fi
    sleep 0.2
  done
  cp "$tmp/shot.png" "${TMPDIR:-/tmp}/window_test_$what.png" 2>/dev/null || true
  fail "$what: the window (${size:-no picture}, want ${winw}x${winh}) does not show the Build screen: $diff pixels differ" \
       "(its picture is kept as ${TMPDIR:-/tmp}/window_test_$what.png)"
}

# Every pixel of the rectangle is black.
expect_black() {
  local crop=$1 what=$2
  local most
  most=$(convert "$tmp/shot.png" -crop "$crop" +repage -format '%[fx:maxima]' info:)
  [ "$most" = "0" ] || fail "$what is not black (brightest $most)"
}

# Starts the window with the given options and waits for it. Sets app_pid, wid.
start_window() {
  "$@" 2>"$tmp/stderr" &
  app_pid=$!
  wid=$(timeout 20 xdotool search --sync --name '^bobblekin$' | head -n1) || fail "no window appeared"
  xdotool windowfocus --sync "$wid"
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
  python3 - "$1" "$2" <<'PY' || fail "$2: the tune or the wink's tone is missing from the sound stream"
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

# Closes the window and expects the program to end by itself, with status 0.
close_and_expect_exit() {
  close_window "$wid" || fail "could not ask the window to close"
  local status=""
  for _ in $(seq 50); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "the program was still running 5 s after its window was closed"
  [ "$status" = 0 ] || fail "the program ended with status $status after its window was closed"
  app_pid=""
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
sleep 1.5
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
sleep 1.5
close_and_expect_exit
expect_tune_and_wink "$tmp/audio.raw" pcjr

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
}
expect_no_window "an X display that is not there" DISPLAY=":$(( $(head -n1 "$tmp/display") + 100 ))"
expect_no_window "no display at all" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp"

# 4. The window is a module beside the program, loaded only for a window:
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
  grep -q "^bobblekin: cannot open a window: its module .*alone/.* is missing .*, or use --headless --script FILE.$" \
    "$tmp/stderr" || fail "without its window module: no one-line message naming the fix"

echo "window_test: all passed"
