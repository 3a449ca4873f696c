#!/usr/bin/env bash
# Makes the source package and the Debian package of the tree given, as
# docs/install.md does (dpkg-buildpackage), in a copy of it so that nothing
# lands beside the tree, and checks them: lintian finds no error and no
# warning in either; the package holds the program in /usr/bin, its modules
# in /usr/lib/bobblekin/ and the rest under /usr; its version is the
# changelog's, as the program's is; its library dependencies are worked out
# from the program and its modules; and the program runs from where it
# unpacks, finding both modules from its own folder.
#
#   package_test.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

# The tree as it stands, edits included, without what is ignored (the
# build folders, which would go into the source package).
tree=$tmp/bobblekin
mkdir "$tree"
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  git -C "$source" ls-files -z -co --exclude-standard | (cd "$source" && tar --null -T - -cf -) | tar -x -C "$tree"
else
  tar -C "$source" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -x -C "$tree"
fi
# The suite runs beside this build: a few jobs unless told otherwise.
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=${JOBS:-4}" dpkg-buildpackage -us -uc) >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed (its log's end is above)"; }

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
deb=$tmp/bobblekin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); dpkg-buildpackage made: $(ls "$tmp")"
[ -f "$tmp/bobblekin_$version.dsc" ] || fail "no source package bobblekin_$version.dsc"

# lintian on the source package and the package: informational notes may
# stay (debian/ says why), errors and warnings may not.
lintian --pedantic --fail-on error,warning "$tmp/bobblekin_$version.dsc" "$deb" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian finds errors or warnings"; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/contents"
expected=(/usr/bin/bobblekin /usr/lib/bobblekin/bobblekin-video.so /usr/lib/bobblekin/bobblekin-window.so
          /usr/share/applications/bobblekin.desktop /usr/share/man/man6/bobblekin.6.gz
          /usr/share/doc/bobblekin/copyright /usr/share/doc/bobblekin/changelog.gz
          /usr/share/doc/bobblekin/examples/build_a_face.txt /usr/share/metainfo/org.bobblekin.bobblekin.metainfo.xml)
for size in 16 24 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/bobblekin.png"); done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$tmp/contents" || fail "the package lacks $path"
done
stray=$(grep -v -e '^/usr/' -e '^/$' "$tmp/contents" || true)
[ -z "$stray" ] || fail "the package puts files outside /usr: $stray"
in_bin=$(grep '^/usr/bin/.' "$tmp/contents" | grep -vx /usr/bin/bobblekin || true)
[ -z "$in_bin" ] || fail "the package puts more than the program in /usr/bin: $in_bin"
grep -q 'License: Expat' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/bobblekin/copyright) ||
  fail "the package's copyright file does not give the MIT (Expat) licence"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = bobblekin ] || fail "the package is not named bobblekin"
[ "$(field Version)" = "$version" ] || fail "the package's version is not the changelog's $version"
# The dependencies are the libraries the program and its modules link to.
depends=$(field Depends)
for library in libc6 libstdc++6 libpng16-16 libtomlplusplus3 libavcodec libavformat libswscale libswresample libavutil \
               libsdl2-2.0-0; do
  [[ ",$depends" == *", $library"* || "$depends" == "$library"* ]] || fail "Depends does not name $library: $depends"
done

# The program as packed (stripped, hardened) runs, says the changelog's
# version, and finds its modules from its own folder: the video module
# writes a video, and the window module loads, to find no display here.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/bobblekin
[ "$("$program" --version | head -n1)" = "bobblekin $version" ] || fail "the packed program's version is not $version"
(cd "$tmp" && "$program" --headless --script "$root/usr/share/doc/bobblekin/examples/write_a_program.txt" \
   --video program.gif) || fail "the packed program does not run its example with a video"
[ -s "$tmp/program.png" ] && [ -s "$tmp/program.gif" ] || fail "the packed program wrote no picture or video"
status=0
timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp" "$program" 2>"$tmp/stderr" ||
  status=$?
[ "$status" = 1 ] && grep -q "^bobblekin: cannot open a window: .*Run it on a desktop" "$tmp/stderr" ||
  fail "the packed program did not load its window module (status $status): $(cat "$tmp/stderr")"

echo "package_test: all passed"
