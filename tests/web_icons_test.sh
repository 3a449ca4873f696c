#!/usr/bin/env bash
# The web app's icons are kept in the tree, to be served as they are; they
# must stay what make_icon draws from the program's face pictures now, as the
# desktop icons are drawn at every build.
set -euo pipefail
make_icon=$1
top=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$make_icon" "$top/share/icon_face.txt" "$tmp" 192 512 >/dev/null
"$make_icon" --maskable "$top/share/icon_face.txt" "$tmp" 192 512 >/dev/null
for icon in 192 512 maskable-192 maskable-512; do
  if ! cmp -s "$tmp/bobblekin-$icon.png" "$top/host/web/icons/icon-$icon.png"; then
    echo "web_icons_test: host/web/icons/icon-$icon.png is not what make_icon draws now;" \
         "draw them again with docs/scripts/make_images.sh build" >&2
    exit 1
  fi
done
