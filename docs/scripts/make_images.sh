#!/bin/sh
# Makes every picture of the README and the manual again: runs each script of docs/scripts
# headless with the bobblekin of the build folder given, from the top of the
# repository (the scripts name their pictures as docs/images/NAME.png), makes
# the animated picture of a program acted out and the title tune's piano roll,
# then adds a copy of each screen picture at twice the size, NAME_2x.png, if
# ImageMagick's convert is at hand.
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

if command -v convert >/dev/null 2>&1; then
  for picture in docs/images/*.png; do
    case "$picture" in *_2x.png | */title_tune_roll.png) continue ;; esac
    convert "$picture" -filter point -resize 200% "${picture%.png}_2x.png"
  done
else
  echo "$0: convert not found; no enlarged copies made" >&2
fi
