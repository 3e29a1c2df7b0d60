#!/usr/bin/env python3
"""Serves a folder of test pages on 127.0.0.1 at a free port and prints "listening on <port>"
once it accepts connections. Missing files answer 404.

usage: page_server.py [--echo-posts] [--type SUFFIX=CONTENT-TYPE]... FOLDER
With --echo-posts, a POST to any path answers with its body as text/plain (pages test their
requests against it); without, POST is not supported, as for any static server. Each --type
serves the files whose names end in SUFFIX with that Content-Type (a declared charset, say).
"""
import argparse
import functools
import sys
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--echo-posts", action="store_true")
    parser.add_argument("--type", action="append", default=[])
    parser.add_argument("folder")
    args = parser.parse_args()
    base = EchoingHandler if args.echo_posts else QuietHandler
    types = dict(entry.split("=", 1) for entry in args.type)

    class Handler(base):
        def guess_type(self, path):
            for suffix, content_type in types.items():
                if path.endswith(suffix):
                    return content_type
            return super().guess_type(path)

    handler = functools.partial(Handler, directory=args.folder)
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
