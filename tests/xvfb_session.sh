# Sourced by the scripts that run the window on a virtual X display: a
# scratch folder, an Xvfb on a display it picks itself, and a clean-up on exit
# that stops the program ($app_pid, once set) and the server (and the one
# before it, $first_xvfb_pid, where a script starts a second).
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
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
  unset WAYLAND_DISPLAY
}

# Waits (up to 60 s) until process $1 has a window that is mapped, viewable
# and titled $2, and then until that window has the focus; sets wid. It
# waits for what it needs rather than for a time, so a busy machine only
# makes it slower: a window the program makes and drops on its way, or one
# not yet mapped, is passed over, and an X error about one is no fault.
# Returns 1 if none comes, or the process ends first; 2 if the window came
# but never took the focus.
wait_for_window() {
  local pid=$1 title=$2 w
  wid=""
  for _ in $(seq 600); do
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ] || continue
      wid=$w
      break
    done
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || return 1  # it ended without one
    sleep 0.1
  done
  [ -n "$wid" ] || return 1
  # Asked again until the focus is there: a window manager may hand it on
  # only once it has framed the window.
  for _ in $(seq 100); do
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null && return 0
    sleep 0.1
  done
  return 2
}
