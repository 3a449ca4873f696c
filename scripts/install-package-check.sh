#!/usr/bin/env bash
# Makes the Debian package of build/ (after ./test.sh), installs it as a
# person does, with apt-get, and runs the installed /usr/bin/bobblekin: its
# version and one of the README's headless examples. Run again, it installs
# the package again, so that the program checked is always the one just made.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CPackConfig.cmake ] || { echo "install-package-check: build/ is not built; run ./test.sh first" >&2; exit 1; }
rm -f build/bobblekin_*.deb
(cd build && cpack -G DEB >/dev/null)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
(cd build && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall ./bobblekin_*.deb)

/usr/bin/bobblekin --version
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && /usr/bin/bobblekin --headless --script "$OLDPWD/examples/write_a_program.txt" \
   --wav program.wav --trace program.trace)
for file in program.png running.png program.wav program.trace; do
  [ -s "$out/$file" ] || { echo "install-package-check: the installed program wrote no $file" >&2; exit 1; }
done
echo "install-package-check: the installed package runs"
