#!/usr/bin/env python3
"""Answers every GET with a page whose title is the Referer header it received ("none"
without one), on 127.0.0.1 at a free port; prints "listening on <port>"."""
import html
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        referer = self.headers.get("Referer") or "none"
        body = ("<!doctype html><title>%s</title><p>ok</p>" % html.escape(referer)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("listening on %d" % server.server_address[1], flush=True)
server.serve_forever()
