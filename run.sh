#!/usr/bin/env bash
# Builds bobblekin and starts it in its window. Options go through to it,
# for example: ./run.sh --machine pcjr
# With --web [--port N] it builds the web page instead and serves it on
# http://localhost:N/ (8000 unless told) until stopped.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  shift
  port=8000
  while [ $# -gt 0 ]; do
    case "$1" in
      --port) port=${2:?--port takes a number}; shift 2 ;;
      --port=*) port=${1#--port=}; shift ;;
      *) echo "run.sh --web: unknown option '$1' (only --port N)" >&2; exit 2 ;;
    esac
  done
  scripts/build-web.sh
  echo "bobblekin: serving the page on http://localhost:$port/ (Ctrl+C stops it)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
fi
scripts/install-packages.sh run
scripts/build-installable.sh build
exec build/bobblekin "$@"
