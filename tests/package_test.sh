#!/usr/bin/env bash
# Makes the Debian package of the build folder given, as the README does, and
# checks it: its name, what it holds under /usr, its fields, its library
# dependencies (worked out from the program and its modules), and that the
# program it holds runs from where it unpacks, with its modules beside it.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
version=$("$build/bobblekin" --version | cut -d' ' -f2)
deb=$tmp/bobblekin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/contents"
expected=(/usr/bin/bobblekin /usr/bin/bobblekin-video.so /usr/share/applications/bobblekin.desktop
          /usr/share/man/man6/bobblekin.6.gz /usr/share/doc/bobblekin/examples/build_a_face.txt)
[ -f "$build/bobblekin-window.so" ] && expected+=(/usr/bin/bobblekin-window.so)
for size in 16 24 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/bobblekin.png"); done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$tmp/contents" || fail "the package lacks $path"
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' "$tmp/contents" || fail "the package has no metainfo"
stray=$(grep -v '^/usr/' "$tmp/contents" | grep -v '^/$' || true)
[ -z "$stray" ] || fail "the package puts files outside /usr: $stray"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = bobblekin ] || fail "the package is not named bobblekin"
[ "$(field Version)" = "$version" ] || fail "the package's version is not $version"
for name in Section Maintainer Description; do
  [ -n "$(field "$name")" ] || fail "the package has no $name"
done
# The dependencies are the libraries the program and its modules link to.
depends=$(field Depends)
libraries=(libc6 libstdc++6 libpng16-16 libtomlplusplus3 libavcodec libavformat libswscale libswresample libavutil)
[ -f "$build/bobblekin-window.so" ] && libraries+=(libsdl2-2.0-0)
for library in "${libraries[@]}"; do
  [[ ",$depends" == *", $library"* || "$depends" == "$library"* ]] || fail "Depends does not name $library: $depends"
done

# The program as packed (stripped) runs, and finds its video module beside it.
dpkg-deb -x "$deb" "$tmp/root"
"$tmp/root/usr/bin/bobblekin" --version | grep -qx "bobblekin $version" || fail "the packed program does not run"
(cd "$tmp" && "$tmp/root/usr/bin/bobblekin" --headless \
   --script "$tmp/root/usr/share/doc/bobblekin/examples/write_a_program.txt" --video program.gif) ||
  fail "the packed program does not run its example with a video"
[ -s "$tmp/program.png" ] && [ -s "$tmp/program.gif" ] || fail "the packed program wrote no picture or video"

echo "package_test: all passed"
