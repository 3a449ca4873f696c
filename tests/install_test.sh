#!/usr/bin/env bash
# Installs the built program into a fresh prefix, as `cmake --install` does for
# a person, and checks what lands there: the program (and that it runs from
# there), its modules beside it (and that the video module writes a video
# there), its desktop entry, its icons at every size and its manual page.
set -euo pipefail
build=$1
examples=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null || fail "cmake --install failed"
prefix=$tmp/prefix

[ -x "$prefix/bin/bobblekin" ] || fail "no program at bin/bobblekin"
(cd "$tmp" && "$prefix/bin/bobblekin" --headless --script "$examples/build_a_face.txt") || fail "the installed program does not run"
[ -s "$tmp/face.png" ] || fail "the installed program wrote no picture"

# The modules are looked for beside the program alone: each built one is
# installed there, and the video module is the one the installed program uses.
for module in bobblekin-video.so bobblekin-window.so; do
  [ -f "$build/$module" ] || [ "$module" = bobblekin-window.so ] || fail "the build has no $module"
  [ -f "$build/$module" ] || continue
  [ -f "$prefix/bin/$module" ] || fail "no $module beside the program"
done
printf 'wait 1s\n' >"$tmp/one.txt"
(cd "$tmp" && "$prefix/bin/bobblekin" --headless --script one.txt --video one.gif) ||
  fail "the installed program writes no video"
head -c 6 "$tmp/one.gif" | grep -q '^GIF89a$' || fail "the installed program's video is no GIF"

entry=$prefix/share/applications/bobblekin.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -q '^Categories=.*Education;' "$entry" || fail "the desktop entry is not under Education"
grep -q '^Categories=.*Game;' "$entry" || fail "the desktop entry is not under Game"
grep -q '^Exec=bobblekin$' "$entry" || fail "the desktop entry does not start bobblekin"

# Each icon is a PNG of exactly its folder's size (width and height from the
# PNG header).
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/bobblekin.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$icon") ||
    fail "the ${size}x${size} icon is not a PNG"
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done

# The manual page, in section 6, made from --help: its options and keys.
manual=$prefix/share/man/man6/bobblekin.6
[ -f "$manual" ] || fail "no manual page in man6"
grep -q '^\.TH BOBBLEKIN "6"' "$manual" || fail "the manual page is not in section 6"
for text in 'machine' 'headless' 'Keys of the program' 'Alt+Enter'; do
  grep -q -- "$text" "$manual" || fail "the manual page does not mention $text"
done

echo "install_test: all passed"
