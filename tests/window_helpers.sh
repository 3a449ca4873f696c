# Sourced, after xvfb_session.sh, by the scripts that test the window: how
# they start it, look at it, close it and fail.

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  [ -f "$tmp/stderr" ] && sed 's/^/  bobblekin: /' "$tmp/stderr" >&2
  exit 1
}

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
  fail "$what: the window (${size:-no picture}, want ${winw}x${winh}) does not show the screen expected: $diff pixels differ" \
       "(its picture is kept as ${TMPDIR:-/tmp}/window_test_$what.png)"
}

# Starts the window with the given options and waits for it. Sets app_pid, wid.
# The window is found by its process, since its title changes.
start_window() {
  "$@" 2>"$tmp/stderr" &
  app_pid=$!
  wid=$(timeout 20 xdotool search --sync --pid "$app_pid" | head -n1) || fail "no window appeared"
  case "$(xdotool getwindowname "$wid")" in bobblekin | "bobblekin — PC" | "bobblekin — PCjr") ;;
    *) fail "the window is not titled bobblekin, nor bobblekin — and its machine" ;; esac
  xdotool windowfocus --sync "$wid"
}

# The window's title without the machine it names: "bobblekin — PCjr — paused"
# is "bobblekin — paused".
plain_title() { xdotool getwindowname "$wid" | sed -E 's/^bobblekin (—|-) PC(jr)?/bobblekin/'; }

# Closes the window and expects the program to end by itself, with status 0
# (or the status given).
close_and_expect_exit() {
  close_window "$wid" || fail "could not ask the window to close"
  expect_exit "${1:-0}" "after its window was closed"
}

# Expects the program to end within 5 s with STATUS.
expect_exit() {
  local want=$1 after=$2 status=""
  for _ in $(seq 50); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "the program was still running 5 s $after"
  [ "$status" = "$want" ] || fail "the program ended with status $status $after, not $want"
  app_pid=""
}

