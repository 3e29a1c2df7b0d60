#!/usr/bin/env python3
"""Serves the browser test page on 127.0.0.1 at a free port and prints "listening on <port>".
GET serves the files beside this script under page/; POST /echo answers with its body."""
import os
import sys
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
    server = ThreadingHTTPServer(("127.0.0.1", 0), partial(Handler, directory=root))
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
