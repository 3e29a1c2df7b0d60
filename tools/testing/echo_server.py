#!/usr/bin/env python3
"""A loopback HTTP server for client tests: it answers every request with a JSON record
of what it received. Paths shape the answer:
  /status/<code>        answer with that status
  /redirect/<n>         redirect n times, then answer
  /slow/<ms>            wait before answering
"""
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = self.path.split("?")[0].strip("/").split("/")
        status = 200
        if parts[0] == "redirect" and len(parts) > 1 and int(parts[1]) > 0:
            self.send_response(302)
            self.send_header("Location", "/redirect/%d" % (int(parts[1]) - 1))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts[0] == "slow" and len(parts) > 1:
            time.sleep(int(parts[1]) / 1000.0)
        if parts[0] == "status" and len(parts) > 1:
            status = int(parts[1])
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        payload = json.dumps(record).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
