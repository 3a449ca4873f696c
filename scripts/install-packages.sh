#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any of them is missing:
#   install-packages.sh run       what building and running it needs (./run.sh)
#   install-packages.sh test      that, and the tools the tests use (./test.sh)
#   install-packages.sh package   what making the Debian package and checking it needs (docs/install.md)
#   install-packages.sh web       what building the page needs (scripts/build-web.sh)
#   install-packages.sh web-test  that, and the browser and node the page's test runs in
#   install-packages.sh engines   the other two browser engines, their drivers, an X display and a sound
#                                 server for the page's test in all three (scripts/web_engines_test.sh)
#   install-packages.sh fuzz      the tests' set, and clang with libFuzzer (scripts/fuzz.sh)
#   install-packages.sh bench     the benchmarks' timer of whole runs (bench/headless_speed.sh)
# Several sets may be named at once. Safe to run again: it does nothing when
# all are there.
set -euo pipefail

# A package is there when dpkg has it installed, or, written COMMAND:PACKAGE,
# when its command is on the PATH, however it came (node and npm often come
# from elsewhere than Debian).
run=(build-essential cmake pkg-config libsdl2-dev libpng-dev libcli11-dev libtomlplusplus-dev
     libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev scdoc)
test=("${run[@]}" libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils python3 desktop-file-utils
      man-db appstream dpkg-dev file ffmpeg libebur128-dev openbox debhelper lintian libx11-dev pulseaudio
      pulseaudio-utils stress-ng)
# The source package's Build-Depends (debian/control), and its tools.
package=("${run[@]}" libx11-dev debhelper dpkg-dev file lintian appstream)
web=(emcmake:emscripten cmake:cmake python3:python3)
web_test=("${web[@]}" chromium:chromium node:nodejs npm:npm)
engines=("${web_test[@]}" firefox-esr webkit2gtk-driver xvfb pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
         gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
fuzz=("${test[@]}" clang libclang-rt-14-dev)
bench=(hyperfine:hyperfine)

wanted=()
[ $# -gt 0 ] || set -- test
for set in "$@"; do
  case "$set" in
    run) wanted+=("${run[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    web) wanted+=("${web[@]}") ;;
    web-test) wanted+=("${web_test[@]}") ;;
    engines) wanted+=("${engines[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    *) echo "usage: $0 run|test|package|web|web-test|engines|fuzz|bench ..." >&2; exit 2 ;;
  esac
done

missing=()
for entry in "${wanted[@]}"; do
  package=${entry#*:}
  if [[ $entry == *:* ]]; then
    command -v "${entry%%:*}" >/dev/null && continue
  else
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" && continue
  fi
  [[ " ${missing[*]-} " == *" $package "* ]] || missing+=("$package")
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
