# Sourced: start_display_and_sound starts an X display (Xvfb) and a sound
# server (PulseAudio, playing into a null sink) of their own, for browsers
# to run headed with real sound output, and meeting nobody else's: both live
# in a private runtime folder and home, gone with them when the shell that
# sourced this exits. It exports DISPLAY, XDG_RUNTIME_DIR and HOME.
start_display_and_sound() {
  private=$(mktemp -d)
  private_pids=()
  trap 'for pid in "${private_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$private"' EXIT
  export XDG_RUNTIME_DIR=$private/run HOME=$private/home
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
  unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
  # -noreset: an X server resets when its last client leaves, and drops a
  # connection still being set up meanwhile; a browser starting as a driver's
  # probe leaves would be turned away (see tests/xvfb_session.sh).
  Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp -noreset 3>"$private/display" 2>"$private/xvfb.log" &
  private_pids+=($!)
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=file:"$private/pulse.log" \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=speakers rate=48000" &
  private_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$private/display" ] && pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -s "$private/display" ] || { cat "$private/xvfb.log" >&2; echo "bobblekin: Xvfb did not start" >&2; return 1; }
  pactl info >/dev/null 2>&1 || { cat "$private/pulse.log" >&2; echo "bobblekin: PulseAudio did not start" >&2; return 1; }
  export DISPLAY=:$(cat "$private/display")
}
