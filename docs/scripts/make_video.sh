#!/bin/sh
# Makes the README's animated GIF again: the example that writes a little
# program and lets the face act it out, run headless with the bobblekin of
# the build folder given, its screen as docs/images/write_a_program.gif. The
# example's own pictures go to a folder of their own, removed after.
#
#   docs/scripts/make_video.sh build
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
mkdir -p "$top/docs/images"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$binary" --headless --script "$top/examples/write_a_program.txt" --video "$top/docs/images/write_a_program.gif"
ls -l "$top/docs/images/write_a_program.gif"
