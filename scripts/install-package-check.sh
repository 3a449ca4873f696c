#!/usr/bin/env bash
# The Debian package as a distribution and a person meet it, from a fresh
# clone of the repository's last commit: builds the source package, checks
# it and the package with lintian (no error, no warning), then runs the
# commands of docs/install.md's Debian package section as they stand there,
# with apt-get saying yes: after the install, the installed
# /usr/bin/bobblekin's --version (which names the licence), a headless
# example, and the window's first check, with its module from
# /usr/lib/bobblekin/; after the removal, that none of the package's files is
# left. Needs the test set (./test.sh installs it) and root, or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
fail() { echo "install-package-check: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source" "$work/bobblekin"
cd "$work/bobblekin"

mapfile -t commands < <(python3 tests/docs_test.py package-commands "$source")
[ ${#commands[@]} -gt 0 ] || fail "docs/install.md shows no command for the Debian package"
# The source package, beside the clone, as a distribution takes it.
start=$(date +%s)
dpkg-buildpackage -S -us -uc >"$work/source.log" 2>&1 || { cat "$work/source.log" >&2; fail "the source package was not made"; }

# The page's commands, in order, from the top of the clone; sudo where
# needed, apt's question answered yes.
printf 'APT::Get::Assume-Yes "true";\n' >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive
sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else command sudo APT_CONFIG="$APT_CONFIG" DEBIAN_FRONTEND=noninteractive "$@"; fi
}
step=0
run() {
  step=$((step + 1))
  echo "install-package-check: \$ $1"
  eval "$1" >"$work/step$step.log" 2>&1 ||
    { tail -n 40 "$work/step$step.log" >&2; fail "\`$1\` (docs/install.md) failed (its output's end is above)"; }
}
for command in "${commands[@]}"; do
  if [[ $command == *"apt remove"* ]]; then
    break
  fi
  run "$command"
  if [[ $command == dpkg-buildpackage* ]]; then
    echo "install-package-check: the source package and the package took $(($(date +%s) - start)) s"
    version=$(dpkg-parsechangelog -S Version)
    deb=../bobblekin_${version}_$(dpkg --print-architecture).deb
    lintian --pedantic --fail-on error,warning "../bobblekin_$version.dsc" "$deb" | tee "$work/lintian.log" ||
      fail "lintian finds errors or warnings in the source package or the package"
    echo "install-package-check: lintian: no error, no warning ($(grep -c . "$work/lintian.log" || true) notes)"
  fi
done
dpkg-query -W -f='${Status}\n' bobblekin | grep -qx "install ok installed" || fail "the package is not installed"

/usr/bin/bobblekin --version | tee "$work/version"
grep -q "MIT licence" "$work/version" || fail "the installed program's --version names no licence"
out=$work/out
mkdir "$out"
(cd "$out" && /usr/bin/bobblekin --headless --script /usr/share/doc/bobblekin/examples/write_a_program.txt \
   --wav program.wav --trace program.trace --video program.gif)
for file in program.png running.png program.wav program.trace program.gif; do
  [ -s "$out/$file" ] || fail "the installed program wrote no $file"
done
tests/window_test.sh /usr/bin/bobblekin --first | tee "$work/window.log"
grep -q "with the window module /usr/lib/bobblekin/bobblekin-window.so$" "$work/window.log" ||
  fail "the installed program's window did not come from /usr/lib/bobblekin/bobblekin-window.so"

# The removal, as the page has it: none of the package's files is left, nor
# a folder of its own.
dpkg -L bobblekin >"$work/files"
for command in "${commands[@]}"; do
  [[ $command == *"apt remove"* ]] && run "$command"
done
status=$(dpkg-query -W -f='${db:Status-Status}' bobblekin 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after the removal the package is $status, not gone"
left=$(while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ] || { [ -d "$path" ] && [[ $path == *bobblekin* ]]; }; then echo "$path"; fi
done <"$work/files")
[ -z "$left" ] || fail "the removal left behind: $left"
stray=$(find /usr /etc /var/lib/dpkg/info -path /usr/local -prune -o -name '*bobblekin*' -print)
[ -z "$stray" ] || fail "the removal left behind: $stray"
echo "install-package-check: the package builds, installs, runs and goes again without a trace"
