#!/usr/bin/env python3
"""Serves a folder of test pages on 127.0.0.1 at a free port and prints "listening on <port>"
once it accepts connections. Missing files answer 404.

usage: page_server.py [--echo-posts | --conformance] [--type SUFFIX=CONTENT-TYPE]... [--port N] FOLDER
With --echo-posts, a POST to any path answers with its body as text/plain (pages test their
requests against it); without, POST is not supported, as for any static server. Each --type
serves the files whose names end in SUFFIX with that Content-Type (a declared charset, say).
--port takes that port instead of a free one (a server that comes back where it was).
With --conformance, besides the folder's files:
  /echo          any method: a JSON record {method, userAgent, acceptLanguage, cookie, body}
                 (userAgent and acceptLanguage are "yes" when the header came, else "no")
  /login         sets the cookie "session=conformance" (path /) and answers "ok"
  /slow?ms=N     waits N ms, then answers "late"
"""
import argparse
import functools
import json
import sys
import time
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class EchoingHandler(QuietHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ConformanceHandler(QuietHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, payload, content_type, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Cache-Control", "no-store")
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if url.path == "/echo":
            record = {"method": self.command,
                      "userAgent": "yes" if self.headers.get("User-Agent") else "no",
                      "acceptLanguage": "yes" if self.headers.get("Accept-Language") else "no",
                      "cookie": self.headers.get("Cookie") or "",
                      "body": body.decode("utf-8", "replace")}
            return self.answer(json.dumps(record).encode(), "application/json")
        if url.path == "/login":
            return self.answer(b"ok", "text/plain", [("Set-Cookie", "session=conformance; Path=/")])
        if url.path == "/slow":
            time.sleep(int(dict(urllib.parse.parse_qsl(url.query)).get("ms", "1000")) / 1000.0)
            return self.answer(b"late", "text/plain")
        if self.command == "GET":
            return QuietHandler.do_GET(self)
        if self.command == "HEAD":
            return QuietHandler.do_HEAD(self)
        return self.send_error(405)

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = handle_any


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--echo-posts", action="store_true")
    mode.add_argument("--conformance", action="store_true")
    parser.add_argument("--type", action="append", default=[])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("folder")
    args = parser.parse_args()
    base = ConformanceHandler if args.conformance else EchoingHandler if args.echo_posts else QuietHandler
    types = dict(entry.split("=", 1) for entry in args.type)

    class Handler(base):
        def guess_type(self, path):
            for suffix, content_type in types.items():
                if path.endswith(suffix):
                    return content_type
            return super().guess_type(path)

    handler = functools.partial(Handler, directory=args.folder)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
