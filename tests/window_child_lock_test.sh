#!/usr/bin/env bash
# The window's child lock as a toddler meets it: under a window manager on
# a virtual X display, the window locked with Ctrl+F12 takes two minutes of
# what a small child presses, keys typed through the X server as a real
# keyboard's are: random keys of a whole 105-key keyboard, alone and with
# every modifier, chords of up to five keys at once, ten a second, among
# them the desktop's own combinations and every window key. After it the
# window must still be open, full screen and in focus, nothing written,
# and the program must have had its own keys: the headless replay of the
# session recorded meanwhile ends on the screen the window shows. Then a
# grown-up's Ctrl+Alt+Q, held long enough and not before, gives the window
# back as it was.
#
#   window_child_lock_test.sh path/to/bobblekin
set -euo pipefail

bin=${1:?usage: window_child_lock_test.sh path/to/bobblekin}
for tool in Xvfb xdotool import convert compare xprop python3 openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_child_lock_test: $tool is missing; install it with: apt-get install xvfb xdotool imagemagick x11-utils python3 openbox" >&2
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_session.sh"

fail() {
  echo "window_child_lock_test: $*" >&2
  [ -f "$tmp/stderr" ] && sed 's/^/  bobblekin: /' "$tmp/stderr" >&2
  exit 1
}

start_xvfb || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
settings="$XDG_CONFIG_HOME/bobblekin/settings.toml"
captures="$tmp/captures"
mkdir -p "$HOME" "$(dirname "$settings")" "$captures"
# Settings of its own, which the lock must leave as they are.
printf 'scale = 1\naspect = false\nvolume = 70\ncapture_dir = "%s"\n' "$captures" >"$settings"
cp "$settings" "$tmp/settings.before"

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
stop_wm() { kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; }
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p'; }
expect_geometry() {
  local want=$1 what=$2
  for _ in $(seq 30); do [ "$(geometry)" = "$want" ] && return 0; sleep 0.1; done
  fail "$what: the window is $(geometry), not $want"
}
expect_title() {
  local want=$1 got=""
  for _ in $(seq 30); do
    got=$(plain_title)
    case "$got" in "bobblekin — $want" | "bobblekin - $want") return 0 ;; esac
    sleep 0.1
  done
  fail "the window's title is '$got', not bobblekin — $want"
}
# The screen the window shows in full screen (1280 x 1024, square pixels:
# the picture 1280 x 800 at 112), one sample a screen pixel, into $1.
full_screen_picture() {
  import -window "$wid" "$tmp/shot.png" 2>/dev/null && convert "$tmp/shot.png" -crop 1280x800+0+112 +repage -sample '320x200!' "$1"
}
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }

# 1. Locked from the window, past the title; the close the window manager
#    asks for is refused, saying how to leave.
start_window env SDL_AUDIODRIVER=no-such-driver "$bin" --record "$tmp/session.txt"
expect_geometry 320x200 "from the settings"
sleep 1
xdotool key space
sleep 0.5
touch "$tmp/before-the-lock"
xdotool key ctrl+F12
expect_title "child lock on"
expect_geometry 1280x1024 "locked"
close_window "$wid" || fail "could not ask the window to close"
expect_title "to leave, hold Ctrl+Alt+Q for 2 s"
kill -0 "$app_pid" 2>/dev/null || fail "the locked window closed when asked to"

# 2. Two minutes of a toddler, the same every run.
python3 - "$tmp/toddler.xdo" <<'PY'
import random, sys
# A 105-key keyboard by its X key names (the numeric pad with Num Lock off).
keys = (list("abcdefghijklmnopqrstuvwxyz0123456789") +
        ["F%d" % n for n in range(1, 13)] +
        "Escape grave minus equal BackSpace Tab bracketleft bracketright backslash Caps_Lock semicolon apostrophe "
        "Return Shift_L less comma period slash Shift_R Control_L Super_L Alt_L space Alt_R Super_R Menu Control_R "
        "Print Scroll_Lock Pause Insert Home Prior Delete End Next Up Left Down Right Num_Lock KP_Divide KP_Multiply "
        "KP_Subtract KP_Add KP_Enter KP_Home KP_Up KP_Prior KP_Left KP_Begin KP_Right KP_End KP_Down KP_Next "
        "KP_Insert KP_Delete".split())
assert len(keys) == 105, len(keys)
modifiers = ["Control_L", "Control_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R", "Super_L", "Super_R"]
# The desktop's, the window's and the system's own combinations, each
# several times among the rest.
named = ["Alt_L F4", "Alt_L Tab", "Super_L", "Alt_L Return", "Control_L Alt_L Home", "Control_L F1",
         "Control_L F5", "Control_L F6", "Control_L F7", "Control_L F8", "Control_L F9", "Alt_L Pause",
         "Control_L Shift_L F5", "Control_L Shift_L F6", "Control_L Alt_L F5", "Control_L Alt_L F6",
         "Control_L F12", "Control_L Alt_L q", "Alt_L KP_Enter", "Control_L Escape", "Alt_L space"]
# What the X server itself acts on (the lock cannot stop it, and the test
# would lose its display): never with Ctrl and Alt together.
server_keys = {"BackSpace", "KP_Divide", "KP_Multiply", "KP_Subtract", "KP_Add"}
rng = random.Random(28)
chords = 1200  # ten a second for two minutes
special = {rng.randrange(chords): combo.split() for combo in named for _ in range(5)}
lines = []
for i in range(chords):
    if i in special:
        chord = special[i]
    else:
        chord = []
        if rng.random() < 0.5:
            chord += rng.sample(modifiers, rng.randint(1, 3))
        while len(chord) < rng.randint(1, 5):
            key = rng.choice(keys)
            if key not in chord:
                chord.append(key)
        held = set(chord)
        if held & {"Control_L", "Control_R"} and held & {"Alt_L", "Alt_R"}:
            chord = [k for k in chord if k not in server_keys] or ["space"]
    lines.append("keydown --delay 0 " + " ".join(chord))
    lines.append("sleep 0.05")
    lines.append("keyup --delay 0 " + " ".join(reversed(chord)))
    lines.append("sleep 0.05")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
xdotool "$tmp/toddler.xdo" || fail "xdotool could not type the toddler's keys"

# 3. Still there, full screen and in focus; nothing written.
kill -0 "$app_pid" 2>/dev/null || fail "the locked window closed under the toddler's keys"
expect_geometry 1280x1024 "after the toddler"
xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "after the toddler the window is not full screen"
[ "$(xdotool getactivewindow)" = "$wid" ] || fail "after the toddler another window has the focus"
# (The kept session, in $XDG_STATE_HOME, takes every key, locked or not.)
written=$(find "$HOME" "$XDG_CONFIG_HOME" "$captures" -newer "$tmp/before-the-lock" -type f)
[ -z "$written" ] || fail "the locked window wrote files: $written"
cmp -s "$settings" "$tmp/settings.before" || fail "the locked window changed the settings file"

# The screen it settles on once the last keys have done their work (a
# program the toddler wrote may still be running).
full_screen_picture "$tmp/locked.png"
for _ in $(seq 60); do
  sleep 2
  full_screen_picture "$tmp/now.png"
  same_picture "$tmp/now.png" "$tmp/locked.png" && break
  cp "$tmp/now.png" "$tmp/locked.png"
done
same_picture "$tmp/now.png" "$tmp/locked.png" || fail "the screen did not settle after the toddler"

# 4. Ctrl+Alt+Q held for a second does nothing; for two it leaves the lock,
#    and the window is as before it: not full screen, its keys working.
xdotool keydown Control_L Alt_L q
sleep 1
xdotool keyup q Alt_L Control_L
sleep 1
[ "$(geometry)" = 1280x1024 ] || fail "a second's hold of Ctrl+Alt+Q left the lock (the window is $(geometry))"
xdotool key alt+Return
sleep 1
[ "$(geometry)" = 1280x1024 ] || fail "after a second's hold, Alt+Enter left full screen (the window is $(geometry))"
xdotool keydown Control_L Alt_L q
sleep 2.5
xdotool keyup q Alt_L Control_L
expect_title "child lock off"
expect_geometry 320x200 "out of the lock"
xdotool key alt+Return
expect_geometry 1280x1024 "Alt+Enter after the lock"
# Once the window has said so, the picture is the program's alone again.
for _ in $(seq 50); do [ "$(plain_title)" = bobblekin ] && break; sleep 0.1; done
sleep 0.2
full_screen_picture "$tmp/after.png"
same_picture "$tmp/after.png" "$tmp/locked.png" || fail "leaving the lock changed the screen"
close_and_expect_exit

# 5. The program had its keys: the replay ends on the screen the window showed.
[ "$(grep -c '^press ' "$tmp/session.txt")" -gt 100 ] ||
  fail "the program was handed only $(grep -c '^press ' "$tmp/session.txt") of the toddler's keys"
cp "$tmp/session.txt" "$tmp/replay.txt"
printf 'screenshot %s\n' "$tmp/replay.png" >>"$tmp/replay.txt"
"$bin" --headless --script "$tmp/replay.txt" 2>"$tmp/stderr" || fail "the headless replay of the locked session failed"
same_picture "$tmp/replay.png" "$tmp/locked.png" ||
  fail "the replay does not end on the locked window's screen (kept as ${TMPDIR:-/tmp}/window_child_lock_test_*.png)" \
       "$(cp "$tmp/replay.png" "${TMPDIR:-/tmp}/window_child_lock_test_replay.png"; cp "$tmp/locked.png" "${TMPDIR:-/tmp}/window_child_lock_test_window.png")"

# 6. Locked from the start by --child-lock, full screen at once though the
#    settings say otherwise; the signals still close it in order.
cp "$tmp/settings.before" "$settings"
start_window_titled 'bobblekin( — PC)?( — child lock on)?' env SDL_AUDIODRIVER=no-such-driver "$bin" --child-lock
expect_geometry 1280x1024 "--child-lock"
expect_title "child lock on"
kill -TERM "$app_pid"
expect_exit 0 "after SIGTERM under the lock"
stop_wm
echo "window_child_lock_test: all passed"
