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
