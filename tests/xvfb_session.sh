# Sourced by the scripts that run the window on a virtual X display: a
# scratch folder, an Xvfb on a display it picks itself, a clean-up on exit
# that stops the program ($app_pid, once set) and the server (and the one
# before it, $first_xvfb_pid, where a script starts a second), and the ways
# to start the window, ask it to close and wait for its end. The script
# that sources it gives `fail` and `$bin`.
tmp=$(mktemp -d)
xvfb_pid="" app_pid="" first_xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$first_xvfb_pid" ] && kill "$first_xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts the server and sets DISPLAY to it; returns 1 if it does not come up.
# It is listening by the time it names its display. -noreset: an X server
# resets whenever its last client leaves, and drops, unanswered, every
# connection still waiting for its setup: a program starting while the
# tests' short-lived clients (xdotool, xwininfo) come and go would now and
# then find its display shut in its face (XOpenDisplay fails, SDL says "x11
# not available"), the more often the busier the machine. A desktop's X
# server always has its session's clients and never resets under a window.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
  unset WAYLAND_DISPLAY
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

# Starts the window with the given options and waits for it. Sets app_pid, wid.
# The window is found by its process, since its title changes.
start_window() { start_window_titled 'bobblekin( — PC(jr)?)?' "$@"; }

# The same for a window first titled as the extended regular expression $1.
start_window_titled() {
  local title=$1 found=0
  shift
  "$@" 2>"$tmp/stderr" &
  app_pid=$!
  wait_for_window "$app_pid" "$title" || found=$?
  [ "$found" = 0 ] && return 0
  [ "$found" = 2 ] && fail "the window came, but would not take the focus"
  fail "no window of the program's titled as /$title/ appeared within 60 s"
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

# Expects the program to end within 60 s with STATUS: on a busy machine,
# finishing a video as the window closes takes a while.
expect_exit() {
  local want=$1 after=$2 status=""
  for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "the program was still running 60 s $after"
  [ "$status" = "$want" ] || fail "the program ended with status $status $after, not $want"
  app_pid=""
}

# Waits (up to 60 s) until process $1 has a window that is mapped, viewable
# and titled as the extended regular expression $2 says, and that window has
# taken the focus; sets wid. It waits for what it needs rather than for a
# time, so a busy machine only makes it slower. A window the program makes
# and drops on its way (SDL makes a new one for an OpenGL renderer), or one
# not yet mapped, is passed over, an X error about one is no fault, and a
# window that will not take the focus is looked for afresh: it may be one
# just dropped, and a window manager may hand the focus on only once it has
# framed the window. Returns 1 if none comes, or the process ends first; 2
# if the window came but never took the focus.
wait_for_window() {
  local pid=$1 title=$2 w came=0 until=$((SECONDS + 60))
  wid=""
  while [ "$SECONDS" -lt "$until" ]; do
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
      xdotool getwindowname "$w" 2>/dev/null | grep -qxE "$title" || continue
      came=1
      timeout 5 xdotool windowfocus --sync "$w" 2>/dev/null || continue
      wid=$w
      return 0
    done
    kill -0 "$pid" 2>/dev/null || return 1  # it ended without one
    sleep 0.1
  done
  return $((came + 1))
}
