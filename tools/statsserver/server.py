#!/usr/bin/env python3
"""A stand-in for the runtime statistics service and its HTTP-DNS resolver, for tests and the
demo. It holds the private key of the certificate the reporter encrypts under, and decrypts
and records every report it receives:
  POST /runtimeStat.php  body "runtime=<payload>": the payload is URL-safe Base64 of RSA
                         blocks (PKCS#1 v1.5), which joined make the report's JSON text
  GET  /d?dn=<host>      the resolver: answers "resolver_reply" (by default this server's
                         own address, "127.0.0.1:<port>")
The RSA decryption here is written from the standards (RFC 8017, RFC 5208, X.690 DER) apart
from the client's code, so that each checks the other.

Test hooks (plain JSON):
  GET  /_received   {"reports": [...], "lookups": [...]}, oldest first. A report is
                    {"path", "host", "contentType", "body", "report" (the JSON, or null),
                    "error" (why it could not be read, or null)}; a lookup {"dn"}.
  POST /_reset      forgets them and restores the default behaviour
  POST /_config     merges a JSON object into the behaviour (see DEFAULTS)

Usage: server.py [--port N] [--key PRIVATE-KEY.pem] [--tls-cert CERT.pem --tls-key KEY.pem].
The key defaults to demo_key.pem beside this file, the key of the demo's StatisticsCertificate.
With --tls-cert the server speaks https only, under that certificate.
"""
import argparse
import base64
import copy
import json
import os
import ssl
import sys
import threading
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin"))
from handler import StandInHandler  # noqa: E402

DEFAULTS = {
    # The resolver's reply body; None answers this server's own address.
    "resolver_reply": None,
    "resolver_status": 200,
    # The status the statistics path answers with.
    "report_status": 200,
}


# --- The private key: PEM, PKCS#8 or PKCS#1, read with a small DER reader ----------------

def der_read(data, offset):
    """(tag, content, next offset) of the DER element at offset."""
    tag = data[offset]
    length = data[offset + 1]
    offset += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[offset:offset + count], "big")
        offset += count
    return tag, data[offset:offset + length], offset + length


def der_sequence(content):
    items, offset = [], 0
    while offset < len(content):
        tag, value, offset = der_read(content, offset)
        items.append((tag, value))
    return items


def rsa_private_numbers(pem_text):
    """(n, d) of an RSA private key in PEM."""
    lines = [line.strip() for line in pem_text.splitlines()]
    begin = next(i for i, line in enumerate(lines) if line.startswith("-----BEGIN"))
    end = next(i for i, line in enumerate(lines) if line.startswith("-----END"))
    der = base64.b64decode("".join(lines[begin + 1:end]))
    _, content, _ = der_read(der, 0)
    items = der_sequence(content)
    if "RSA PRIVATE KEY" not in lines[begin]:
        # PKCS#8: version, algorithm, then the PKCS#1 key inside an OCTET STRING.
        _, content, _ = der_read(items[2][1], 0)
        items = der_sequence(content)
    # PKCS#1 RSAPrivateKey: version, n, e, d, ...
    n = int.from_bytes(items[1][1], "big")
    d = int.from_bytes(items[3][1], "big")
    return n, d


def rsa_decrypt(data, n, d):
    """The joined messages of PKCS#1 v1.5 blocks; raises ValueError when a block is bad."""
    k = (n.bit_length() + 7) // 8
    if not data or len(data) % k:
        raise ValueError("the payload is not whole %d-byte blocks (%d bytes)" % (k, len(data)))
    out = b""
    for i in range(0, len(data), k):
        block = pow(int.from_bytes(data[i:i + k], "big"), d, n).to_bytes(k, "big")
        separator = block.find(b"\0", 2)
        if block[:2] != b"\x00\x02" or separator < 10:
            raise ValueError("block %d has no PKCS#1 v1.5 encryption padding" % (i // k))
        out += block[separator + 1:]
    return out


def read_report(body, key):
    """(report JSON or None, error text or None) of a statistics request body."""
    text = body.decode("latin-1")
    if not text.startswith("runtime="):
        return None, "the body does not begin with runtime="
    payload = text[len("runtime="):]
    if any(c not in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=" for c in payload):
        return None, "the payload is not URL-safe Base64"
    try:
        data = base64.urlsafe_b64decode(payload)
        report = json.loads(rsa_decrypt(data, *key).decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as error:
        return None, str(error)
    return report, None


# --- The server --------------------------------------------------------------------------

class State:
    def __init__(self, key):
        self.key = key
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.config = copy.deepcopy(DEFAULTS)
        self.reports = []
        self.lookups = []


class Handler(StandInHandler):
    def do_GET(self):
        state = self.state
        url = urllib.parse.urlsplit(self.path)
        with state.lock:
            if url.path == "/_received":
                return self.send(200, json.dumps({"reports": state.reports, "lookups": state.lookups}),
                                 "application/json")
            if url.path == "/d":
                dn = urllib.parse.parse_qs(url.query).get("dn", [""])[0]
                state.lookups.append({"dn": dn})
                reply = state.config["resolver_reply"]
                if reply is None:
                    reply = "127.0.0.1:%d" % self.server.server_address[1]
                return self.send(state.config["resolver_status"], reply)
        return self.send(404, "not found")

    def do_POST(self):
        state = self.state
        body = self.read_body()
        path = urllib.parse.urlsplit(self.path).path
        with state.lock:
            if path == "/_reset":
                state.reset()
                return self.send(200, "{}", "application/json")
            if path == "/_config":
                state.config.update(json.loads(body or b"{}"))
                return self.send(200, json.dumps(state.config), "application/json")
            if path == "/runtimeStat.php":
                report, error = read_report(body, state.key)
                state.reports.append({"path": path, "host": self.headers.get("Host"),
                                      "contentType": self.headers.get("Content-Type"),
                                      "body": body.decode("latin-1"), "report": report, "error": error})
                return self.send(state.config["report_status"], "ok")
        return self.send(404, "not found")


def main():
    parser = argparse.ArgumentParser(description="stand-in statistics service")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--key", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo_key.pem"))
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    with open(args.key) as f:
        Handler.state = State(rsa_private_numbers(f.read()))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
