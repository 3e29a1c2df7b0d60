#!/usr/bin/env python3
"""A stand-in for the channel firm's HTTP API, for tests and the demo.

It speaks what the channel SDK client speaks: a JSON envelope, framed with its length,
enciphered with XXTEA under the app secret key and written as Base64, posted to
  /api/user_init/<appid>/        1001 init
  /api/user_login/<appid>/       1002 login
  /pay/parnter_order/<appid>/    1003 partner order
  /api/pz_online_report/<appid>/ 1004 online report (ping)
  /api/pz_game_report/<appid>/   1005 role report
and answers in the same cipher. The cipher here is written from the wire description, apart
from the client's code, so that each checks the other.

Test hooks (plain JSON, not enciphered):
  GET  /_received        the decrypted envelopes received so far, oldest first
  POST /_reset           forgets them and restores the default behaviour
  POST /_config          merges a JSON object into the behaviour (see DEFAULTS: refusals,
                         replies held back by "delays", a counted NUL terminator, ...)
  POST /_cipher/encode   body: raw bytes; answers the enciphered body text
  POST /_cipher/decode   body: an enciphered body text; answers the raw bytes
  GET  /generate_204     the connectivity check (the connection is dropped unanswered while
                         "connectivity_failures" > 0)

Usage: server.py [--port N] [--key KEY]. The key defaults to TOLVAN_CHANNEL_SECRET_KEY, then
to ChannelSecretKey of app/resources/Settings.plist.
"""
import argparse
import copy
import json
import os
import plistlib
import struct
import sys
import threading
import time
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin"))
from handler import StandInHandler  # noqa: E402

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

DEFAULTS = {
    "init_result": 0,
    "init_msg": "",
    "fdid": "fd-7f3a",
    "paid": 31,
    "channel_params": json.dumps({"appid": "agg-1029", "appkey": "agg-key-5e1c"}),
    # Login requests refused (result 7) before one is accepted.
    "login_failures": 0,
    "login_fuid": 880021,
    # Ping period handed out; None leaves "ping_res" out.
    "next_ping_timeout": 60,
    "order_result": 0,
    "order_msg": "",
    "role_result": 0,
    # Leave "result" out of every reply block.
    "omit_result": False,
    # Replies given as they stand, by command number (as text): {"1002": {...}}.
    "replies": {},
    "connectivity_failures": 0,
    # Seconds to wait before answering, by command number (as text): {"1001": 1.5}.
    "delays": {},
    # Frame replies with a NUL after the text that the length word counts, as servers
    # written in C do.
    "reply_terminator": False,
}

CMD_BY_PATH = {
    "api/user_init": 1001,
    "api/user_login": 1002,
    "pay/parnter_order": 1003,
    "api/pz_online_report": 1004,
    "api/pz_game_report": 1005,
}


# --- XXTEA (Corrected Block TEA) over little-endian 32-bit words -----------------------

def _mx(total, y, z, p, e, key):
    return ((((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK) ^ \
        (((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)


def xxtea_encrypt_words(v, key):
    n = len(v)
    if n < 2:
        return v
    rounds = 6 + 52 // n
    total = 0
    z = v[n - 1]
    while rounds > 0:
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + _mx(total, y, z, p, e, key)) & MASK
            z = v[p]
        rounds -= 1
    return v


def xxtea_decrypt_words(v, key):
    n = len(v)
    if n < 2:
        return v
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = v[0]
    while rounds > 0:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[(p - 1) % n]
            v[p] = (v[p] - _mx(total, y, z, p, e, key)) & MASK
            y = v[p]
        total = (total - DELTA) & MASK
        rounds -= 1
    return v


def key_words(key_bytes):
    key_bytes = (key_bytes + b"\0" * 16)[:16]
    return list(struct.unpack("<4I", key_bytes))


def encipher(text, key_bytes):
    """Text bytes -> body text (Base64 of the framed ciphertext)."""
    if not text:
        return ""
    framed = text + b"\0" * ((4 - len(text) % 4) % 4) + struct.pack("<i", len(text))
    words = list(struct.unpack("<%dI" % (len(framed) // 4), framed))
    xxtea_encrypt_words(words, key_words(key_bytes))
    cipher = struct.pack("<%dI" % len(words), *words)
    return base64_encode(cipher)


def decipher(body, key_bytes):
    """Body text -> text bytes; b"" when it cannot be read."""
    data = base64_decode(body)
    if not data or len(data) % 4 or len(data) < 8:
        return b""
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    xxtea_decrypt_words(words, key_words(key_bytes))
    plain = struct.pack("<%dI" % len(words), *words)
    length = struct.unpack("<i", plain[-4:])[0]
    if length < 0 or length > len(plain) - 4:
        return b""
    return plain[:length]


def base64_encode(data):
    out = []
    for i in range(0, len(data), 3):
        chunk = data[i:i + 3]
        value = int.from_bytes(chunk + b"\0" * (3 - len(chunk)), "big")
        chars = [ALPHABET[(value >> shift) & 63] for shift in (18, 12, 6, 0)]
        out.append("".join(chars[:len(chunk) + 1]) + "=" * (3 - len(chunk)))
    return "".join(out)


def base64_decode(text):
    """Reads up to the first "=" or character outside the alphabet."""
    values = []
    for c in text:
        index = ALPHABET.find(c)
        if c == "=" or index < 0:
            break
        values.append(index)
    out = bytearray()
    for i in range(0, len(values), 4):
        group = values[i:i + 4]
        if len(group) < 2:
            break
        value = 0
        for v in group + [0] * (4 - len(group)):
            value = (value << 6) | v
        out += value.to_bytes(3, "big")[:len(group) - 1]
    return bytes(out)


# --- The server --------------------------------------------------------------------------

class State:
    def __init__(self, key):
        self.key = key
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.config = copy.deepcopy(DEFAULTS)
        self.received = []
        self.login_refused = 0
        self.order_count = 0


def block(state, cmd, result, **extra):
    res = {"cmd": cmd}
    if not state.config["omit_result"]:
        res["result"] = result
    res.update(extra)
    return res


def answer(state, cmd, envelope):
    config = state.config
    override = config["replies"].get(str(cmd))
    if override is not None:
        return override
    if cmd == 1001:
        res = block(state, cmd, config["init_result"], msg=config["init_msg"])
        if config["init_result"] == 0:
            res["init_res"] = {"fdid": config["fdid"], "paid": config["paid"],
                               "channel_params": config["channel_params"]}
        return {"function_res": res}
    if cmd == 1002:
        req = envelope.get("function", {}).get("login_req", {})
        if state.login_refused < config["login_failures"]:
            state.login_refused += 1
            return {"function_res": block(state, cmd, 7, msg="login refused")}
        uid = req.get("uid", "")
        return {"function_res": block(state, cmd, 0, login_res={
            "uid": "cu-" + uid, "access_token": "at-%s-%d" % (uid, len(state.received)),
            "username": req.get("username", uid), "fuid": config["login_fuid"]})}
    if cmd == 1003:
        state.order_count += 1
        result = config["order_result"]
        pay_res = {"msg": config["order_msg"]}
        if result == 0:
            pay_res["third_order_no"] = "TP%06d" % state.order_count
        return {"function_res": block(state, cmd, result, third_pay_res=pay_res)}
    if cmd == 1004:
        res = block(state, cmd, 0, msg="")
        if config["next_ping_timeout"] is not None:
            res["ping_res"] = {"next_ping_timeout": config["next_ping_timeout"]}
        return {"function_res": res}
    if cmd == 1005:
        return {"submit_role_info_res": block(state, cmd, config["role_result"])}
    return {"function_res": {"cmd": cmd, "result": 404}}


class Handler(StandInHandler):
    def do_GET(self):
        state = self.state
        path = self.path.split("?")[0]
        if path == "/_received":
            with state.lock:
                return self.send(200, json.dumps(state.received), "application/json")
        if path == "/generate_204":
            with state.lock:
                if state.config["connectivity_failures"] > 0:
                    # No reply at all, as when the network is down.
                    state.config["connectivity_failures"] -= 1
                    self.close_connection = True
                    return
            return self.send(204, b"")
        return self.send(404, "not found")

    def do_POST(self):
        state = self.state
        body = self.read_body()
        path = self.path.split("?")[0]
        with state.lock:
            if path == "/_reset":
                state.reset()
                return self.send(200, "{}", "application/json")
            if path == "/_config":
                state.config.update(json.loads(body or b"{}"))
                return self.send(200, json.dumps(state.config), "application/json")
            if path == "/_cipher/encode":
                return self.send(200, encipher(body, state.key))
            if path == "/_cipher/decode":
                return self.send(200, decipher(body.decode("latin-1"), state.key),
                                 "application/octet-stream")
            parts = [p for p in path.split("/") if p]
            cmd = CMD_BY_PATH.get("/".join(parts[:2])) if len(parts) == 3 else None
            if cmd is None:
                return self.send(404, "not found")
            text = decipher(body.decode("latin-1"), state.key)
            try:
                envelope = json.loads(text.decode("utf-8")) if text else None
            except ValueError:
                envelope = None
            # The path as sent: the request line keeps leading slashes that self.path folds.
            raw_path = self.requestline.split(" ")[1] if " " in self.requestline else self.path
            state.received.append({"path": raw_path, "cmd": cmd, "envelope": envelope,
                                   "body": None if envelope is not None else body.decode("latin-1")})
            if not isinstance(envelope, dict):
                return self.send(400, "unreadable body")
            sent_cmd = envelope.get("function", {}).get("cmd")
            app_id = envelope.get("game_info", {}).get("appid")
            if sent_cmd != cmd or app_id != parts[2]:
                reply = {"function_res": {"cmd": cmd, "result": 400, "msg": "bad request"}}
            else:
                reply = answer(state, cmd, envelope)
            text = json.dumps(reply).encode() + (b"\0" if state.config["reply_terminator"] else b"")
            delay = float(state.config["delays"].get(str(cmd), 0))
            key = state.key
        # Outside the lock: the control paths answer while a reply is held back.
        if delay > 0:
            time.sleep(delay)
        return self.send(200, encipher(text, key))


def default_key():
    key = os.environ.get("TOLVAN_CHANNEL_SECRET_KEY")
    if key:
        return key
    settings = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                            "app", "resources", "Settings.plist")
    try:
        with open(settings, "rb") as f:
            return plistlib.load(f).get("ChannelSecretKey", "")
    except (OSError, plistlib.InvalidFileException):
        return ""


def main():
    parser = argparse.ArgumentParser(description="stand-in channel API")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--key", default=None)
    args = parser.parse_args()
    key = args.key if args.key is not None else default_key()
    Handler.state = State(key.encode("utf-8"))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
