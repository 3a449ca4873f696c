#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1:PORT until stopped, and says where once it
is bound: the address announced is the one served.

    serve-site.py PORT FOLDER
"""
import functools
import http.server
import sys

port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    sys.exit(f"run.sh --web: cannot serve on port {port}: {e.strerror}; choose another with --port N")
print(f"bobblekin: serving the page on http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops it)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
