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
      --port) port=${2-}; shift $(($# > 1 ? 2 : 1)) ;;
      --port=*) port=${1#--port=}; shift ;;
      *) echo "run.sh --web: unknown option '$1' (only --port N)" >&2; exit 2 ;;
    esac
  done
  # A port is 1 to 65535: 0 would be any free one, and more none at all.
  if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$((10#$port))" -lt 1 ] || [ "$((10#$port))" -gt 65535 ]; then
    echo "run.sh --web: --port takes a port from 1 to 65535, not '$port'" >&2
    exit 2
  fi
  scripts/build-web.sh
  exec python3 scripts/serve-site.py "$((10#$port))" build-web/site
fi
scripts/install-packages.sh run
scripts/build-installable.sh build
exec build/bobblekin "$@"
