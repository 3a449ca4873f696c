#!/usr/bin/env bash
# Follows the README's install step from a clean build folder: builds as
# ./run.sh does, installs into a fresh prefix as `cmake --install` does for a
# person, and checks what lands there: the program (and that it runs from
# there), its modules in lib/bobblekin (and that the program finds them from
# its own folder), its desktop entry, its icons at every size, its manual
# page, its software-centre metadata (with and without the project's
# addresses), the example scripts and the licence.
set -euo pipefail
source=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

build=$tmp/build
# The suite runs beside this build: a few jobs unless told otherwise.
JOBS=${JOBS:-4} "$source/scripts/build-installable.sh" "$build" >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log" >&2; fail "the build as ./run.sh makes it failed"; }
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed after the build ./run.sh makes"; }
prefix=$tmp/prefix
examples=$prefix/share/doc/bobblekin/examples
[ -f "$examples/build_a_face.txt" ] || fail "no example scripts in share/doc/bobblekin/examples"

[ -x "$prefix/bin/bobblekin" ] || fail "no program at bin/bobblekin"
(cd "$tmp" && "$prefix/bin/bobblekin" --headless --script "$examples/build_a_face.txt") || fail "the installed program does not run"
[ -s "$tmp/face.png" ] || fail "the installed program wrote no picture"

[ -f "$prefix/share/doc/bobblekin/LICENSE" ] || fail "no licence in share/doc/bobblekin"
"$prefix/bin/bobblekin" --version | grep -q "MIT licence" || fail "the installed program's --version names no licence"

# The modules are in a folder of their own, found from the program's: each
# built one is installed there, none beside the program, and the video
# module is the one the installed program uses.
for module in bobblekin-video.so bobblekin-window.so; do
  [ -f "$build/$module" ] || [ "$module" = bobblekin-window.so ] || fail "the build has no $module"
  [ ! -e "$prefix/bin/$module" ] || fail "$module is installed beside the program, not in lib/bobblekin"
  [ -f "$build/$module" ] || continue
  [ -f "$prefix/lib/bobblekin/$module" ] || fail "no $module in lib/bobblekin"
done
printf 'wait 1s\n' >"$tmp/one.txt"
(cd "$tmp" && "$prefix/bin/bobblekin" --headless --script one.txt --video one.gif) ||
  fail "the installed program writes no video"
head -c 6 "$tmp/one.gif" | grep -q '^GIF89a$' || fail "the installed program's video is no GIF"

entry=$prefix/share/applications/bobblekin.desktop
[ -f "$entry" ] || fail "no desktop entry"
# Valid, and without a hint either: two main categories, for one, would
# show the entry twice in a menu.
hints=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry is not valid: $hints"
[ -z "$hints" ] || fail "desktop-file-validate has hints for the entry: $hints"
grep -q '^Exec=bobblekin$' "$entry" || fail "the desktop entry does not start bobblekin"
grep -q '^StartupWMClass=bobblekin$' "$entry" || fail "the desktop entry does not know the window's class"
grep -q '^Categories=.*KidsGame;' "$entry" || fail "the desktop entry is not among the children's games"
for word in face children PCjr; do
  grep -q "^Keywords=.*$word;" "$entry" || fail "the desktop entry's keywords lack $word"
done
# The PCjr action: listed, named, and starting the PCjr.
grep -q '^Actions=.*pcjr;' "$entry" || fail "the desktop entry lists no PCjr action"
sed -n '/^\[Desktop Action pcjr\]/,/^\[/p' "$entry" >"$tmp/action"
grep -q '^Name=Start as a PCjr$' "$tmp/action" || fail "the PCjr action is not named 'Start as a PCjr'"
grep -q '^Exec=bobblekin --machine pcjr$' "$tmp/action" || fail "the PCjr action does not start a PCjr"

# Each icon is a PNG of exactly its folder's size (width and height from the
# PNG header).
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/bobblekin.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$icon") ||
    fail "the ${size}x${size} icon is not a PNG"
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done

# The manual page, in section 6, found by man in the prefix (its contents
# are the manual page test's).
manual=$prefix/share/man/man6/bobblekin.6.gz
[ -f "$manual" ] || fail "no manual page in man6"
zcat "$manual" | grep -q '^\.TH "bobblekin" "6"' || fail "the manual page is not in section 6"
MANPATH=$prefix/share/man man -w 6 bobblekin >/dev/null || fail "man does not find the installed page"

# The software centres' entry: valid, and launching the installed menu entry.
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml')
[ "$(printf '%s\n' "$metainfo" | grep -c .)" = 1 ] || fail "not one metainfo file in share/metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/validate.log" 2>&1 ||
  { cat "$tmp/validate.log" >&2; fail "the metainfo is not valid"; }
grep -q '<launchable type="desktop-id">bobblekin.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch bobblekin.desktop"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the metainfo file is not named for its id $id"
grep -q "<release version=\"$("$prefix/bin/bobblekin" --version | head -n1 | cut -d' ' -f2)\"" "$metainfo" ||
  fail "the metainfo has no release entry for this version"
# No address the project does not have: none unless a packager sets it.
for element in '<url' '<update_contact>' '<screenshots>'; do
  ! grep -q "$element" "$metainfo" || fail "the metainfo has $element, though no address was set"
done
# With the addresses set, each is in it, valid, and every screenshot is one
# of the README's pictures.
cmake -S "$source" -B "$build" -DBOBBLEKIN_HOMEPAGE=https://bobblekin.test/ -DBOBBLEKIN_CONTACT=keeper@bobblekin.test \
  -DBOBBLEKIN_SCREENSHOTS_URL=https://bobblekin.test/docs/images/ >/dev/null
addressed=$build/share/$id.metainfo.xml
appstreamcli validate --no-net --pedantic "$addressed" >"$tmp/validate.log" 2>&1 ||
  { cat "$tmp/validate.log" >&2; fail "the metainfo with the project's addresses is not valid"; }
grep -q '<url type="homepage">https://bobblekin.test/</url>' "$addressed" || fail "the metainfo lacks the homepage set"
grep -q '<update_contact>keeper@bobblekin.test</update_contact>' "$addressed" || fail "the metainfo lacks the contact set"
pictures=$(sed -n 's|.*<image>https://bobblekin.test/docs/images/\([^/]*\)</image>.*|\1|p' "$addressed")
[ "$(printf '%s\n' "$pictures" | grep -c .)" = 5 ] || fail "the metainfo with its address set has not five screenshots"
for picture in $pictures; do
  [ -f "$source/docs/images/$picture" ] || fail "the metainfo shows $picture, which docs/images lacks"
done

echo "install_test: all passed"
