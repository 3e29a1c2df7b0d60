#!/usr/bin/env python3
"""A loopback HTTP server for the runtime's HTTP client and cache tests. It prints
"listening on <port>" once it accepts connections. Paths:

  /file/<name>?size=N&cc=<cache-control>   N deterministic bytes with an ETag and a
                                           Last-Modified; answers If-None-Match with 304
                                           and Range with 206 (unless norange=1)
  /drip/<name>?size=N&chunk=K&delay=MS     the same bytes, sent K at a time with pauses
  /zip/<name>?size=N                       a zip archive holding those bytes as <name>, served
                                           as /file/ serves
  /redirect?to=<url>&code=302              a redirect to <url> (absolute or relative)
  /loop                                    redirects to itself
  /slow?ms=N                               waits N ms before answering
  /status/<code>                           answers with that status
  /echo                                    a JSON record of the request (any method)
  /gzip?size=N                             N zero bytes, sent gzip-encoded
  /cookie?set=<name=value>&max_age=S       sets that cookie (a session cookie without max_age)
  /bytes?size=N                            N bytes counting 0 to 255 and round again, with the
                                           field X-Twice sent twice and two Set-Cookie fields
  /version/<name>                          a body and ETag that change with every request
  /_log, /_reset                           the requests seen so far (JSON), and forgetting them
"""
import email.utils
import io
import gzip
import itertools
import json
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = []
LOG_LOCK = threading.Lock()
MODIFIED = email.utils.formatdate(time.time() - 86400 * 10, usegmt=True)
VERSIONS = itertools.count(1)


def zipped(name, data):
    """The same archive every time: a fixed date, stored."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data)
    return out.getvalue()


def body_for(name, size):
    seed = name.encode() or b"x"
    out = bytearray()
    i = 0
    while len(out) < size:
        out += b"%s:%d;" % (seed, i)
        i += 1
    return bytes(out[:size])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this each answer waits for an ACK.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def record(self, body):
        with LOG_LOCK:
            LOG.append({"method": self.command, "path": self.path,
                        "headers": {k: v for k, v in self.headers.items()},
                        "body_length": len(body)})

    def send_bytes(self, status, payload, headers=(), content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(payload)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            body = self.rfile.read(length) if length else b""
        except (ConnectionError, OSError):
            # The client gave up in the middle of its body (a failed upload).
            self.close_connection = True
            return
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        parts = url.path.strip("/").split("/")
        if parts[0] == "_log":
            with LOG_LOCK:
                payload = json.dumps(LOG).encode()
            return self.send_bytes(200, payload, content_type="application/json")
        if parts[0] == "_reset":
            with LOG_LOCK:
                LOG.clear()
            return self.send_bytes(200, b"{}")
        self.record(body)
        if parts[0] in ("file", "drip", "zip"):
            return self.serve_file(parts, query)
        if parts[0] == "redirect":
            return self.send_bytes(int(query.get("code", "302")), b"moved",
                                   [("Location", query.get("to", "/"))], "text/plain")
        if parts[0] == "loop":
            return self.send_bytes(302, b"", [("Location", "/loop")])
        if parts[0] == "slow":
            time.sleep(int(query.get("ms", "1000")) / 1000.0)
            return self.send_bytes(200, b"late", content_type="text/plain")
        if parts[0] == "gzip":
            payload = gzip.compress(bytes(int(query.get("size", "64"))))
            return self.send_bytes(200, payload, [("Content-Encoding", "gzip")])
        if parts[0] == "cookie":
            cookie = query.get("set", "c=1") + "; Path=/"
            if "max_age" in query:
                cookie += "; Max-Age=" + query["max_age"]
            return self.send_bytes(200, b"set", [("Set-Cookie", cookie)], "text/plain")
        if parts[0] == "bytes":
            payload = bytes(i % 256 for i in range(int(query.get("size", "256"))))
            return self.send_bytes(200, payload, [("X-Twice", "a"), ("X-Twice", "b"),
                                                  ("Set-Cookie", "a=1"), ("Set-Cookie", "b=2")])
        if parts[0] == "version":
            version = next(VERSIONS)
            return self.send_bytes(200, b"v%d" % version, [("ETag", '"v%d"' % version), ("Cache-Control", "no-cache")])
        if parts[0] == "status" and len(parts) > 1:
            return self.send_bytes(int(parts[1]), b"status %s" % parts[1].encode(), content_type="text/plain")
        record = {"method": self.command, "path": self.path,
                  "headers": {k: v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        return self.send_bytes(200, json.dumps(record).encode(), [("X-Echo", "yes")], "application/json")

    def serve_file(self, parts, query):
        name = "/".join(parts[1:])
        data = body_for(name, int(query.get("size", "64")))
        if parts[0] == "zip":
            data = zipped(name, data)
        etag = '"%s-%d"' % (name.replace("/", "_"), len(data))
        headers = [("ETag", etag), ("Last-Modified", MODIFIED)]
        if "cc" in query:
            headers.append(("Cache-Control", query["cc"]))
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            for key, value in headers:
                self.send_header(key, value)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = 200
        start = 0
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if wanted and query.get("norange") != "1" and (not if_range or if_range == etag):
            start = int(wanted.split("=")[1].split("-")[0])
            status = 206
            headers.append(("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data))))
        payload = data[start:]
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(payload)))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        if self.command == "HEAD":
            return
        chunk = int(query.get("chunk", "0")) if parts[0] == "drip" else 0
        delay = int(query.get("delay", "0")) / 1000.0
        try:
            if not chunk:
                self.wfile.write(payload)
                return
            for offset in range(0, len(payload), chunk):
                self.wfile.write(payload[offset:offset + chunk])
                self.wfile.flush()
                time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_OPTIONS = do_PATCH = do_patch = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
