#!/usr/bin/env bash
# Installs the Debian packages bobblekin needs, when any of them is missing:
#   install-packages.sh run    what building and running it needs (./run.sh)
#   install-packages.sh test   that, and the tools the tests use (./test.sh)
# Safe to run again: it does nothing when all are there.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libcli11-dev libtomlplusplus-dev
          libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev scdoc)
case "${1:-test}" in
  run) ;;
  test) packages+=(libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils python3 desktop-file-utils
                  man-db appstream dpkg-dev file ffmpeg libebur128-dev openbox) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then sudo="sudo"; else
    echo "bobblekin: these packages are missing and I am not root: ${missing[*]}" >&2
    echo "Install them with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
