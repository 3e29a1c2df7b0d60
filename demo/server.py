#!/usr/bin/env python3
"""Serves the demo game (demo/www) on 127.0.0.1.

usage: server.py [--port PORT] [--root DIR]
Prints "listening on <port>" once it accepts connections.
"""
import argparse
import functools
import http.server
import os


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def end_headers(self):
        # The runtime's HTTP cache keeps what it may: the demo changes while it is worked on.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "www"))
    args = parser.parse_args()
    handler = functools.partial(QuietHandler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print(f"listening on {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
