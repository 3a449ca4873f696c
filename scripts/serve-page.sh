# Sourced: serve_page serves build-web/site (or the folder given) on a free
# localhost port until the shell that sourced it exits, and sets page_url
# once the page answers, and page_server to the server's process.
serve_page() {
  local port site=${1:-build-web/site}
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
  page_server=$!
  trap 'kill "$page_server" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
  done
  page_url="http://127.0.0.1:$port/"
}
