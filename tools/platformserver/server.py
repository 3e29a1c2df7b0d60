#!/usr/bin/env python3
"""A local stand-in for the game-platform service, for tests and the demo.

It speaks the service's two channels under /sdkapicoupon2/:
  encoded  POST with Content-Type text/html: the body is the wire format (JSON, Base64 in
           lines of 64, each character shifted by the shift table and written as a decimal
           number, joined by "_" inside "x" and "y", gzip); the reply is the same format
           with the Base64 in one line.
  plain    a POST form or a GET query; the reply is plain JSON, as a rule {"a","b","c"}.

The codec here is written from the format alone and shares no code with the app.

Usage:
  server.py [--port N] [--table T] [--scenario FILE]...
                                     serve on 127.0.0.1 (port 0 picks one) and print
                                     "listening on <port>"
  server.py encode [--table T]       JSON on stdin -> an encoded reply body on stdout
  server.py decode [--table T]       an encoded body on stdin -> its JSON on stdout, the
                                     members in the order they came; exit status 1 when
                                     it does not decode

The shift table is --table, else $TOLVAN_PLATFORM_WIRE_TABLE, else "PlatformWireTable" of
Settings.plist in $TOLVAN_RESOURCES or in the source tree's app/resources.

Requests and scripted replies for tests (under /__control/):
  GET  /__control/requests   what was received: [{"path","channel","method","params":[[k,v]...]}]
  POST /__control/reset      forget requests, scripted replies and accounts made since start
  POST /__control/script     {"path": P, "reply": R}: the next request to P gets R, where R
                             holds one of "json" (a value sent in the path's channel),
                             "text" (gzip of this text as the encoded body), "raw_base64"
                             (these bytes as the body), and optionally "status",
                             "content_type" and "delay_ms"
  POST /__control/scenario   a scenario (below) added to what is served

Accounts: "demo" and "demoplayer" (the demo's, long enough for the login form), both with
the password "demo123" and verified.

Scenario files (scenarios/*.json, or --scenario / /__control/scenario) serve what the
screens need beyond the built-in paths:
  "lists":   {path: {"shape": S, "pages": [[row...], ...]}}: a paged list answering the
             "pagecode" asked for; S is "envelope" (c.lists/c.now_page/c.total_page),
             "data" (c.data, one page), "top_paging" (c is the list; nowpage/allnum at the top)
             or "top_level" (lists/now_page/total_page, no status)
  "replies": {path: [reply...]}: the n-th request to the path gets the n-th reply, the last
             one repeating (a reply is a JSON value sent in the path's channel)
  "pages":   {path: html}: a web page under the base URL, answered to GET
"""
import base64
import gzip
import hashlib
import json
import os
import plistlib
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PREFIX = "/sdkapicoupon2/"
HERE = os.path.dirname(os.path.abspath(__file__))

# The platform's signed web pages: a heading, and on the task page the box app's task link.
TASK_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>任务</title></head>"
             "<body style=\"font-family:sans-serif\"><h1>每日任务</h1>"
             "<a id=\"task\" href=\"norbel://rw?task=1\" style=\"display:block;padding:160px 0;"
             "text-align:center;font-size:20px;background:#fff3e0\">去盒子领取任务奖励</a></body></html>")
SERVICE_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>客服</title></head>"
                "<body style=\"font-family:sans-serif\"><h1>在线客服</h1><p>工作时间 9:00-21:00</p></body></html>")
DEFAULT_PAGES = {"Agreement/rw": TASK_PAGE, "sdkservicesdk/sdk_kefu_index": SERVICE_PAGE}
SMS_CODE = "123456"


# ---------------------------------------------------------------------------------------
# Wire codec


def load_table(explicit=None):
    table = explicit or os.environ.get("TOLVAN_PLATFORM_WIRE_TABLE")
    if not table:
        folders = []
        if os.environ.get("TOLVAN_RESOURCES"):
            folders.append(os.environ["TOLVAN_RESOURCES"])
        here = os.path.dirname(os.path.abspath(__file__))
        folders.append(os.path.join(here, "..", "..", "app", "resources"))
        for folder in folders:
            path = os.path.join(folder, "Settings.plist")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    table = plistlib.load(f).get("PlatformWireTable")
                if table:
                    break
    if not table or len(table) != 64 or any(not (0x20 <= ord(c) <= 0x7E) for c in table):
        raise SystemExit("platform server: the shift table must be 64 printable ASCII characters")
    return table


def encode_body(value, table):
    """A reply body: Base64 in one line, shifted, wrapped and compressed."""
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    b64 = base64.b64encode(text.encode("utf-8")).decode("ascii")
    numbers = [str(ord(c) + ord(table[i % 64])) for i, c in enumerate(b64)]
    return gzip.compress(("x" + "_".join(numbers) + "y").encode("utf-8"))


def decode_body(body, table):
    """The JSON object of a request body, members in order as (key, value) pairs; None when
    it does not decode. Requests carry line breaks in their Base64, so they are dropped."""
    try:
        text = gzip.decompress(body).decode("utf-8")
    except (OSError, EOFError, UnicodeDecodeError):
        return None
    if len(text) < 2 or text[0] != "x" or text[-1] != "y":
        return None
    chars = []
    for i, token in enumerate(text[1:-1].split("_")):
        if not (token.isascii() and token.isdigit()):
            return None
        code = int(token) - ord(table[i % 64])
        if not 0 <= code < 128:
            return None
        chars.append(chr(code))
    b64 = "".join(chars).replace("\r\n", "")
    try:
        raw = base64.b64decode(b64, validate=True)
        return json.loads(raw.decode("utf-8"), object_pairs_hook=Pairs)
    except (ValueError, UnicodeDecodeError):
        return None


class Pairs(list):
    """A JSON object as its (key, value) pairs in the order they came."""


def pairs_to_json(value):
    """Turns the ordered pairs of decode_body back into JSON values (dicts keep the order)."""
    if isinstance(value, Pairs):
        return {k: pairs_to_json(v) for k, v in value}
    if isinstance(value, list):
        return [pairs_to_json(v) for v in value]
    return value


# ---------------------------------------------------------------------------------------
# The service


def as_text(value):
    """A field as the handlers read it: text as it is, anything else as its JSON."""
    if isinstance(value, str):
        return value
    return "" if value is None else json.dumps(value, ensure_ascii=False)


class Service:
    def __init__(self, table, scenarios=()):
        self.table = table
        self.scenarios = list(scenarios)
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with getattr(self, "lock", threading.Lock()):
            self.requests = []
            self.scripted = {}
            self.accounts = {"demo": {"password": "demo123", "verified": True}}
            # The demo's account for the login form, whose checks ask for names of six
            # characters or more ("demo" is for requests made without the form).
            self.accounts["demoplayer"] = {"password": "demo123", "verified": True}
            self.tokens = {}
            self.orders = 0
            self.lists = {}
            self.sequences = {}
            self.counts = {}
            self.pages = dict(DEFAULT_PAGES)
        for scenario in getattr(self, "scenarios", []):
            self.add_scenario(scenario)

    def add_scenario(self, scenario):
        self.lists.update(scenario.get("lists", {}))
        self.sequences.update(scenario.get("replies", {}))
        self.pages.update(scenario.get("pages", {}))

    def list_page(self, path, p):
        spec = self.lists[path]
        pages = spec.get("pages", [])
        total = len(pages)
        try:
            wanted = int(p.get("pagecode", "1") or 1)
        except ValueError:
            wanted = 1
        rows = pages[wanted - 1] if 1 <= wanted <= total else []
        shape = spec.get("shape", "envelope")
        if shape == "data":
            return {"a": 1, "b": "", "c": {"data": [row for page in pages for row in page]}}
        if shape == "top_paging":
            return {"a": 1, "b": "", "c": rows, "nowpage": wanted, "allnum": total}
        if shape == "top_level":
            return {"lists": rows, "now_page": wanted, "total_page": total}
        return {"a": 1, "b": "", "c": {"lists": rows, "now_page": wanted, "total_page": total}}

    def sequence_reply(self, path):
        replies = self.sequences[path]
        n = self.counts.get(path, 0)
        self.counts[path] = n + 1
        return replies[min(n, len(replies) - 1)] if replies else None

    def next_order(self):
        self.orders += 1
        return "NB%s%04d" % (time.strftime("%Y%m%d%H%M%S"), self.orders)

    def login_reply(self, user, host):
        account = self.accounts[user]
        now = str(int(time.time()))
        verified = account.get("verified", False)
        return {
            "z": 1,
            "b": user,
            "c": account["password"],
            "d": hashlib.md5((user + now).encode()).hexdigest(),
            "e": now,
            "x": "登录成功",
            "sid": secrets.token_hex(8),
            "rz": 0 if verified else 1,
            "ic": 0,
            "isck": 1 if verified else 0,
            "frz": 0,
            "nrz": 1 if verified else 0,
            "lmit": "",
            "url": "http://%s/box" % host,
        }

    # Each handler takes the request's fields (a dict) and answers a JSON value.
    def answer(self, path, p, host):
        if path in self.sequences:
            return self.sequence_reply(path)
        if path in self.lists:
            return self.list_page(path, p)
        if path == "login/dologin":
            user, password = p.get("z", ""), p.get("b", "")
            account = self.accounts.get(user)
            if not account or account["password"] != password:
                return {"z": 0, "x": "用户名或密码错误"}
            return self.login_reply(user, host)
        if path == "Login/telregister":
            phone, code = p.get("z", ""), p.get("i", "")
            if not phone or code != SMS_CODE:
                return {"z": 0, "x": "验证码错误"}
            self.accounts.setdefault(phone, {"password": secrets.token_hex(4), "verified": False})
            reply = self.login_reply(phone, host)
            token = secrets.token_hex(12)
            self.tokens[token] = phone
            reply["tk"] = token
            return reply
        if path == "Login/auto_login":
            user = self.tokens.pop(p.get("tk", ""), None)
            if not user:
                return {"z": 0, "x": "登录已失效"}
            reply = self.login_reply(user, host)
            token = secrets.token_hex(12)
            self.tokens[token] = user
            reply["tk"] = token
            return reply
        if path == "login/register":
            user, password = p.get("z", ""), p.get("b", "")
            if not user or not password:
                return {"z": 0, "d": "用户名或密码不能为空"}
            if user in self.accounts:
                return {"z": 0, "d": "用户名已存在"}
            self.accounts[user] = {"password": password, "verified": False}
            return {"z": 1, "b": user, "c": password, "d": "注册成功"}
        if path == "Sdkhome/yzm":
            if not p.get("sj") and not p.get("username"):
                return {"a": 0, "b": "手机号不能为空", "c": ""}
            return {"a": 1, "b": "发送成功", "c": ""}
        if path == "login/idcheck":
            if len(p.get("id", "")) != 18 or not p.get("r"):
                return {"z": 0, "b": "身份证号码有误"}
            if p.get("i") in self.accounts:
                self.accounts[p["i"]]["verified"] = True
            return {"z": 1, "b": "认证成功", "frz": 0, "nrz": 1, "lmit": ""}
        if path == "Sdkmsg/getmsg":
            return {"code": 1, "msg": "", "data": {"content": "欢迎来到游戏，祝您游戏愉快！", "status": 0, "id": 1}}
        if path == "login/logout":
            return {"z": 1, "b": "注销成功"}
        if path == "User/setRole":
            return {"code": 1, "msg": "上报成功"}
        if path == "login/setTime":
            return {"z": 1, "b": ""}
        if path in ("AlipayappBillion/apppay", "AlipayappotherBillion/apppay"):
            return {"z": 1, "b": "", "c": "demo_signed_order&out_trade_no=%s" % self.next_order()}
        if path in ("Wxh5Billion/h5pay", "Wxh5otherBillion/h5pay"):
            return {"code": 1, "msg": "", "data": "http://%s/pay/page?order=%s" % (host, self.next_order())}
        if path in ("TtbpayBillion/ttbnew", "TtbpayBillion/djqpay", "TtbpayBillion/starcoinpay"):
            return {"z": 1, "b": self.next_order(), "c": "支付成功"}
        if path == "Alipay/alipay":
            return {"z": 1, "b": "", "c": "demo_signed_order&out_trade_no=%s" % self.next_order()}
        if path == "Wxh5ptb/wxpay":
            return {"z": 1, "b": "", "c": "http://%s/pay/page?order=%s" % (host, self.next_order())}
        if path == "login/oneRegister":
            return {"z": 1, "b": "nb%06d" % secrets.randbelow(1000000)}
        if path == "loginxiao/xiaohao":
            user = p.get("z", "")
            now = str(int(time.time()))
            return {"code": 1, "msg": "", "headimage": "", "data": [
                {"id": 1, "nickname": "小号1", "username": user + "_1", "login_time": now, "lasttime": "1",
                 "sign": hashlib.md5((user + "_1" + now).encode()).hexdigest()}]}
        if path == "Index/adddllog":
            return {"a": 1, "b": "", "c": ""}
        if path == "Sdkhome/forgetpassword":
            return {"a": 1, "b": "修改成功"}
        if path == "Service/getkefu":
            return {"code": 1, "msg": "", "data": {"url": ""}}
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def control(self, name, body):
        service = self.service
        with service.lock:
            if name == "requests":
                payload = json.dumps(service.requests, ensure_ascii=False).encode("utf-8")
                return self.send(200, payload, "application/json")
            if name == "reset":
                pass
            elif name == "scenario":
                service.add_scenario(json.loads(body.decode("utf-8")))
                return self.send(200, b"{}", "application/json")
            elif name == "script":
                order = json.loads(body.decode("utf-8"))
                service.scripted.setdefault(order["path"], []).append(order["reply"])
                return self.send(200, b"{}", "application/json")
            else:
                return self.send(404, b"{}", "application/json")
        service.reset()
        self.send(200, b"{}", "application/json")

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/__control/"):
            return self.control(url.path[len("/__control/"):], body)
        if not url.path.startswith(PREFIX):
            return self.send(404, b"not found", "text/plain")
        path = url.path[len(PREFIX):]
        service = self.service
        content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        encoded = self.command == "POST" and content_type == "text/html"
        if encoded:
            pairs = decode_body(body, service.table) if body else Pairs()
        elif self.command == "POST":
            pairs = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        else:
            pairs = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        page = service.pages.get(path) if self.command == "GET" else None
        with service.lock:
            service.requests.append({
                "path": path,
                "channel": "encoded" if encoded else "plain",
                "method": self.command,
                "decoded": pairs is not None,
                "params": [[k, pairs_to_json(v)] for k, v in (pairs or [])],
            })
            queue = service.scripted.get(path)
            scripted = queue.pop(0) if queue else None
            fields = {k: as_text(pairs_to_json(v)) for k, v in (pairs or [])}
            try:
                answer = None if scripted else service.answer(path, fields, self.headers.get("Host", "127.0.0.1"))
            except Exception as error:  # a bad request must not take the stand-in down
                answer = {"z": 0, "code": 0, "a": 0, "x": str(error), "b": str(error), "msg": str(error)}
        if scripted:
            return self.reply_scripted(scripted, encoded)
        if page is not None:
            return self.send(200, page.encode("utf-8"), "text/html; charset=utf-8")
        if answer is None:
            answer = {"z": 0, "code": 0, "x": "未知接口", "msg": "未知接口"} if encoded else {"a": 0, "b": "未知接口", "c": ""}
            status = 404
        else:
            status = 200
        if encoded:
            self.send(status, encode_body(answer, service.table), "text/html")
        else:
            self.send(status, json.dumps(answer, ensure_ascii=False).encode("utf-8"), "application/json")

    def reply_scripted(self, reply, encoded):
        if reply.get("delay_ms"):
            time.sleep(reply["delay_ms"] / 1000.0)
        status = reply.get("status", 200)
        if "raw_base64" in reply:
            body = base64.b64decode(reply["raw_base64"])
        elif "text" in reply:
            body = gzip.compress(reply["text"].encode("utf-8"))
        elif encoded:
            body = encode_body(reply.get("json"), self.service.table)
        else:
            body = json.dumps(reply.get("json"), ensure_ascii=False).encode("utf-8")
        default_type = "text/html" if encoded else "application/json"
        self.send(status, body, reply.get("content_type", default_type))

    do_GET = do_POST = handle_any


def option(args, name):
    if name in args:
        i = args.index(name)
        if i + 1 < len(args):
            return args[i + 1]
    return None


def main(args):
    table = load_table(option(args, "--table"))
    if args and args[0] == "encode":
        sys.stdout.buffer.write(encode_body(json.loads(sys.stdin.buffer.read().decode("utf-8")), table))
        return 0
    if args and args[0] == "decode":
        pairs = decode_body(sys.stdin.buffer.read(), table)
        if pairs is None:
            return 1
        sys.stdout.write(json.dumps(pairs_to_json(pairs), ensure_ascii=False, separators=(",", ":")))
        return 0
    port = int(option(args, "--port") or 0)
    scenarios = []
    for i, arg in enumerate(args):
        if arg == "--scenario" and i + 1 < len(args):
            name = args[i + 1]
            if not os.path.exists(name):
                name = os.path.join(HERE, "scenarios", name if name.endswith(".json") else name + ".json")
            with open(name, encoding="utf-8") as f:
                scenarios.append(json.load(f))
    Handler.service = Service(table, scenarios)
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
