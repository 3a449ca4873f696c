#!/usr/bin/env bash
# ./run.sh --web takes a port from 1 to 65535 and refuses any other before it
# builds; the page's server announces the address it serves, once bound,
# and names a port it cannot take.
#
#   web_port_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: web_port_test.sh SOURCE_DIR}
fail() { echo "web_port_test: $*" >&2; exit 1; }
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$tmp"' EXIT

for port in 0 99999 65536 abc -1 "" 8000x; do
  status=0
  "$source_dir/run.sh" --web --port "$port" >"$tmp/out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "--port '$port' ended with status $status, not 2"
  [ "$(cat "$tmp/out")" = "run.sh --web: --port takes a port from 1 to 65535, not '$port'" ] ||
    fail "--port '$port': $(cat "$tmp/out")"
done

mkdir "$tmp/site"
echo hello >"$tmp/site/index.html"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$source_dir/scripts/serve-site.py" "$port" "$tmp/site" >"$tmp/said" 2>&1 &
server=$!
for _ in $(seq 50); do [ -s "$tmp/said" ] && break; sleep 0.1; done
[ "$(head -n1 "$tmp/said")" = "bobblekin: serving the page on http://127.0.0.1:$port/ (Ctrl+C stops it)" ] ||
  fail "the server announced: $(cat "$tmp/said")"
[ "$(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:$port/').read().decode().strip())")" = hello ] ||
  fail "the announced address does not serve the folder"
# The same port again is taken: named, with status 1.
status=0
python3 "$source_dir/scripts/serve-site.py" "$port" "$tmp/site" >"$tmp/out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "^run.sh --web: cannot serve on port $port: .*; choose another with --port N$" "$tmp/out" ||
  fail "a port in use: status $status, $(cat "$tmp/out")"
echo "web_port_test: all passed"
