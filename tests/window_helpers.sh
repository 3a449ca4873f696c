# Sourced, after xvfb_session.sh (which starts and closes the window), by
# the scripts that test the window: how they look at it and fail.

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  [ -f "$tmp/stderr" ] && sed 's/^/  bobblekin: /' "$tmp/stderr" >&2
  # Whether the X server was still there, for a failure on a busy machine.
  if [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "  (the test's X server had ended; its log:)" >&2
    sed 's/^/  Xvfb: /' "$tmp/xvfb.log" >&2
  fi
  exit 1
}

# Waits (up to about 10 s) until the window's picture, taken from the
# rectangle WxH+X+Y of a window of WINW x WINH and read back one sample at
# the middle of each screen pixel, is the reference picture exactly.
expect_picture() {
  local wid=$1 winw=$2 winh=$3 crop=$4 what=$5
  local diff="" size=""
  for _ in $(seq 50); do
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
