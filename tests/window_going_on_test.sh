#!/usr/bin/env bash
# Going on in the window: a session played to the Build screen, with a face
# changed and a program written, is there again when the window is started
# with --go-on, exactly as the headless replay of the kept session draws it,
# and the next keys act on it; after a kill too, with no more lost than the
# keys of the last second.
#
#   window_going_on_test.sh path/to/bobblekin
set -euo pipefail

bin=${1:?usage: window_going_on_test.sh path/to/bobblekin}
for tool in Xvfb xdotool import convert compare identify python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_going_on_test: $tool is missing; install it with: apt-get install xvfb xdotool imagemagick python3" >&2
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_session.sh"
. "$(dirname "$0")/window_helpers.sh"

start_xvfb || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
mkdir -p "$HOME"
kept="$XDG_STATE_HOME/bobblekin/session.txt"

# The picture the headless runner draws for the kept session, played to its
# end and a second on (a last key's effect then shown).
reference_of_kept() {
  { cat "$kept"; echo "wait 1s"; echo "screenshot $tmp/reference.png"; } >"$tmp/replay.txt"
  "$bin" --headless --script "$tmp/replay.txt" 2>"$tmp/stderr" || fail "$1: the headless replay of the kept session failed"
}

presses() { grep -c '^press ' "$kept" || true; }

# 1. A session from the title to a face and a program, back on Build.
start_window "$bin" --scale 3
sleep 1
xdotool key space; sleep 0.7     # past the title
xdotool key y; sleep 0.3         # sound of the expressions on
xdotool key n; sleep 0.5         # dark background
xdotool key Return; sleep 0.3    # the mouths open
xdotool key space; sleep 0.2     # the next one
xdotool key Return; sleep 0.3    # on the face
xdotool key 2; sleep 0.5         # Program
xdotool key space; sleep 0.3     # start writing
xdotool type --delay 150 WCS; sleep 0.3
xdotool key space; sleep 0.3     # stop writing
xdotool key 1; sleep 1           # Build again
[ -f "$kept" ] || fail "no session kept in $kept as it was played"
[ "$(stat -c %a "$kept")" = 600 ] || fail "the kept session is not the user's alone"
close_and_expect_exit
[ "$(presses)" = 13 ] || { cat "$kept" >&2; fail "the kept session holds $(presses) keys, not the 13 pressed"; }
grep -q '^wait [0-9]*cycles$' <(tail -n1 "$kept") || fail "the close is not kept as the session's last wait"
reference_of_kept "closed"
cp "$tmp/reference.png" "$tmp/closed.png"

# 2. Going on: the same screen, and the keys that follow act on it.
start_window "$bin" --scale 3 --go-on
expect_picture "$wid" 960 720 960x720+0+0 "going on after a close"
xdotool key 2; sleep 0.5         # Program, with the program written
xdotool key space; sleep 0.3     # writing on
xdotool type --delay 150 T; sleep 0.3
xdotool key space; sleep 1       # stopped, on the Program screen
close_and_expect_exit
[ "$(presses)" = 17 ] || fail "after going on the kept session holds $(presses) keys, not 17"
reference_of_kept "gone on"
compare -metric AE "$tmp/reference.png" "$tmp/closed.png" null: 2>/dev/null &&
  fail "the keys after going on changed nothing on the screen"

# 3. A kill: the keys pressed up to a second before are there at the next start.
start_window "$bin" --scale 3 --go-on
expect_picture "$wid" 960 720 960x720+0+0 "going on again"
xdotool key 1; sleep 0.5         # Build
xdotool key Return; sleep 0.3    # the mouths open
xdotool key space; sleep 1.2     # the next one marked
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ "$(presses)" = 20 ] || fail "after a kill the kept session holds $(presses) keys, not 20"
reference_of_kept "killed"
start_window "$bin" --scale 3 --go-on
expect_picture "$wid" 960 720 960x720+0+0 "going on after a kill"
close_and_expect_exit

# 4. Without --go-on the window starts afresh, at the title, and keeps that
#    session instead; --fresh does so though the setting asks to go on.
mkdir -p "$XDG_CONFIG_HOME/bobblekin"
echo "go_on = true" >"$XDG_CONFIG_HOME/bobblekin/settings.toml"
start_window "$bin" --scale 3 --fresh
sleep 1
close_and_expect_exit
[ "$(presses)" = 0 ] || fail "--fresh did not start the kept session afresh"

# 5. A kept session that cannot be read is set aside, named, with one line.
printf 'not a session\n' >"$kept"
start_window "$bin" --scale 3
sleep 1
close_and_expect_exit
grep -q "^bobblekin: the kept session $kept is damaged (it does not begin with the machine's line); starting afresh, the session kept as $kept.damaged-" "$tmp/stderr" ||
  fail "a damaged kept session: no line naming it and where it was set aside"
ls "$kept".damaged-* >/dev/null || fail "the damaged kept session was not kept aside"
# 6. Ctrl+F11 switches the machine: at once at the title, past it only once
#    Y answers the question over the picture; the title names the machine,
#    the settings keep it, and the kept session is the new machine's.
wait_for_title() {
  for _ in $(seq 60); do [ "$(xdotool getwindowname "$wid")" = "$1" ] && return 0; sleep 0.1; done
  fail "the window's title is '$(xdotool getwindowname "$wid")', not $1"
}
printf 'wait 1s\nscreenshot %s\n' "$tmp/reference.png" >"$tmp/jr_title.txt"
"$bin" --headless --machine pcjr --script "$tmp/jr_title.txt" || fail "the headless run for the PCjr's title failed"
start_window "$bin" --scale 3 --fresh
wait_for_title "bobblekin — PC"
xdotool key ctrl+F11
wait_for_title "bobblekin — PCjr"
expect_picture "$wid" 960 720 960x720+0+0 "the PCjr's title after Ctrl+F11"
grep -q "^machine = .pcjr.$" "$XDG_CONFIG_HOME/bobblekin/settings.toml" || { cat "$XDG_CONFIG_HOME/bobblekin/settings.toml" >&2; fail "the settings do not keep the PCjr"; }
head -n1 "$kept" | grep -q -- '--machine pcjr' || fail "the kept session is not the PCjr's"
xdotool key space; sleep 0.5     # past the title
xdotool key ctrl+F11; sleep 0.5
xdotool key n; sleep 0.5         # no: the PCjr goes on, and the answer reaches no machine
[ "$(presses)" = 1 ] || fail "the answer to the question reached the machine"
head -n1 "$kept" | grep -q -- '--machine pcjr' || fail "N switched the machine"
xdotool key ctrl+F11; sleep 0.5
xdotool key y
wait_for_title "bobblekin — PC"
head -n1 "$kept" | grep -q -- '--machine pc ' || fail "Y did not switch the kept session to the PC"
close_and_expect_exit
grep -q '^machine = .pc.$' "$XDG_CONFIG_HOME/bobblekin/settings.toml" || fail "the settings do not keep the PC"
echo "window_going_on_test: passed"
