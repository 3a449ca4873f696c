#!/bin/sh
# Makes every picture of the README and the manual again: runs each script of docs/scripts
# headless with the bobblekin of the build folder given, from the top of the
# repository (the scripts name their pictures as docs/images/NAME.png), makes
# the animated picture of a program acted out and the title tune's piano roll,
# then adds a copy of each screen picture at 640 x 480, NAME_4x3.png, if
# ImageMagick's convert is at hand: the screen's 320 x 200 pixels were not
# square but filled a 4:3 monitor, as they fill the window, so the README
# shows these copies. The web app's icons are drawn again with
# the others; the pictures of the web page on a phone and a tablet are made
# when the page is built (scripts/build-web.sh) and the web test's node
# modules are in place (scripts/web_test.sh installs them).
#
#   docs/scripts/make_images.sh build
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_FOLDER   (the folder holding the bobblekin binary)" >&2
  exit 2
fi
case "$1" in
  /*) build=$1 ;;
  *) build=$(pwd)/$1 ;;
esac
binary=$build/bobblekin
if [ ! -x "$binary" ]; then
  echo "$0: no bobblekin in $build; build it first (cmake --build $1)" >&2
  exit 2
fi

top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
mkdir -p docs/images

for script in docs/scripts/*.txt; do
  echo "$script"
  "$binary" --headless --script "$script"
done

# The animated picture: the example that writes a little program, its screen
# as a GIF; the example's own pictures go to a scratch folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && "$binary" --headless --script "$top/examples/write_a_program.txt" --video "$top/docs/images/write_a_program.gif")
echo docs/images/write_a_program.gif

# The title tune as a piano roll, from the bytes the program carries.
"$build/tools/tune_roll" docs/images/title_tune_roll.png

# The web app's icons, cut from the face pictures as the desktop's are.
icons=$(mktemp -d)
"$build/tools/make_icon" share/icon_face.txt "$icons" 192 512 >/dev/null
"$build/tools/make_icon" --maskable share/icon_face.txt "$icons" 192 512 >/dev/null
for size in 192 512; do
  cp "$icons/bobblekin-$size.png" "host/web/icons/icon-$size.png"
  cp "$icons/bobblekin-maskable-$size.png" "host/web/icons/icon-maskable-$size.png"
done
rm -rf "$icons"
echo host/web/icons

# The page on a phone and a tablet, served from the web build.
if [ -f build-web/site/index.html ] && [ -d tests/web/node_modules/playwright-core ] && command -v node >/dev/null; then
  . scripts/serve-page.sh
  serve_page
  trap 'rm -rf "$scratch"; kill "$page_server" 2>/dev/null || true' EXIT
  node docs/scripts/page_pictures.js "$page_url" docs/images
else
  echo "$0: no web build or no web test modules; the pictures of the page are not made (scripts/web_test.sh)" >&2
fi

if command -v convert >/dev/null 2>&1; then
  for picture in docs/images/*.png; do
    case "$picture" in *_4x3.png | */title_tune_roll.png | */page_*.png) continue ;; esac
    # 5 x 6 times each pixel is 4:3 exactly; the box filter then takes it
    # down to 640 x 480 without uneven rows.
    convert "$picture" -filter point -resize '1600x1200!' -filter box -resize 640x480 "${picture%.png}_4x3.png"
  done
else
  echo "$0: convert not found; no 4:3 copies made" >&2
fi
