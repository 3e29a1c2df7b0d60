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
  server.py [--port N] [--table T] [--demo] [--scenario FILE]...
                                     serve on 127.0.0.1 (port 0 picks one) and print
                                     "listening on <port>"; --demo serves the demo's data
                                     (DEMO_SCENARIOS: every screen's lists and pages, and
                                     one account, "demoplayer", whose figures agree everywhere)
  server.py encode [--table T]       JSON on stdin -> an encoded reply body on stdout
  server.py decode [--table T]       an encoded body on stdin -> its JSON on stdout, the
                                     members in the order they came; exit status 1 when
                                     it does not decode

The shift table is --table, else $TOLVAN_PLATFORM_WIRE_TABLE, else "PlatformWireTable" of
Settings.plist in $TOLVAN_RESOURCES or in the source tree's app/resources.

Requests and scripted replies for tests (under /__control/):
  GET  /__control/requests   what was received: [{"path","channel","method","params":[[k,v]...],
                             "referer"}]
  POST /__control/reset      forget requests, scripted replies and accounts made since start
  POST /__control/script     {"path": P, "reply": R}: the next request to P gets R, where R
                             holds one of "json" (a value sent in the path's channel),
                             "text" (gzip of this text as the encoded body), "raw_base64"
                             (these bytes as the body), and optionally "status",
                             "content_type" and "delay_ms"; with "hold": true the reply
                             waits until released (below), as a service that has not
                             answered yet
  POST /__control/release    {"path": P} (or no body: every path): the held replies of P go,
                             and those scripted for P and not yet asked for go at once
  POST /__control/slow       {"delay_ms": N} or {"path": P, "delay_ms": N}: from now on every
                             request (to P) is answered as it would be, but N ms late, as by a
                             slow service (a payment is taken when the request comes); 0 ends
                             it
  POST /__control/scenario   a scenario (below) added to what is served

The user centre's paths (sdkhomexiao/index, Sdkhome/bdtel and jiebang with the SMS code,
Mynews/news, the sub-account list, add and rename) answer from per-account state; a scenario
may replace any of them. The ledgers list what each account paid from a balance and the
platform coins it bought (newest first, at the head of a scenario's first page). The
customer-service chat page is served at /webchatbot/h5chat.html.
Payments: app-payment orders carry a signed order string with its "out_trade_no"; the
stand-in payment client opens "pay/cashier?order=&scheme=" (pay, fail, cancel), which leads
to "<scheme>://safepay/?resultStatus=..&memo=..". WeChat orders open "pay/page?order=". An
order is paid only by its page's pay button; "Pay/getUserSuccess" ("z" user, "x" order
number when given) answers from the paid orders, and a paid top-up adds to the balance that
"Ttbpay/getZUV" reports (100 to start with). An order paid from a balance ("TtbpayBillion/
ttbnew", "djqpay", "starcoinpay") takes its "b" from the figures of an account that has them.
Accounts: "demo" and "demoplayer" (the demo's, long enough for the login form), both with
the password "demo123" and verified. An account registered here (by name or by phone) starts
with its own figures: nothing on any balance, unverified, and bound to the phone it registered
with.

Scenario files (scenarios/*.json, or --scenario / /__control/scenario) serve what the
screens need beyond the built-in paths:
  "lists":   {path: {"shape": S, "pages": [[row...], ...]}}: a paged list answering the
             "pagecode" asked for; S is "envelope" (c.lists/c.now_page/c.total_page),
             "data" (c.data, one page), "top_paging" (c is the list; nowpage/allnum at the top)
             or "top_level" (lists/now_page/total_page, no status); with "by": F, "pages" is
             {value: pages} and the request's field F picks the list (my coupons by "status");
             a row's "openurl" or "url" without a scheme is a page of this server (below,
             "pages")
  "replies": {path: [reply...]}: the n-th request to the path gets the n-th reply, the last
             one repeating (a reply is a JSON value sent in the path's channel)
  "pages":   {path: html}: a web page under the base URL, answered to GET
  "accounts": {name: figures}: an account that logs in with "password" and whose figures
             ("money", "djq", "starcoin", "nicename", "mobile", "verified", "weidu",
             "coupon") every screen reports alike: the user centre's home, the checkout's pay
             ways and the platform-coin balance (scenarios/demo.json: the demo's account;
             scenarios/usercentre.json: the gallery's, "demo", unverified)
  "comments": [comment...]: the community's comments, each a comment record with its
             "replies" (a list of reply records); served by Sdkcomments/get (sorted by "px",
             1 by likes, 0 by time, pages of 5), Sdkcomments/listscomments (pages of 5),
             Sdkcomments/good (one like per user and comment) and Sdkcomments/commit (empty
             content refused; a post waits for review and is not listed)

The welfare tab's paths (welfare page, gift packs and their claims, claimable coupons and
their claims) answer from built-in data and keep what was claimed until a reset; a
"Server/lists2" list of a scenario adds its "auto" to each page.
"""
import base64
import gzip
import hashlib
import json
import os
import plistlib
import secrets
import struct
import sys
import threading
import time
import urllib.parse
import zlib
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


def text_page(title, *paragraphs):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body style=\"font-family:sans-serif;padding:8px\"><h2>%s</h2>%s</body></html>"
            % (title, title, "".join("<p>%s</p>" % p for p in paragraphs)))


def box_download_page(agent):
    import html
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>下载游戏盒子</title></head>"
            "<body style=\"font-family:sans-serif;text-align:center;padding-top:40px\">"
            "<h1>游戏盒子</h1><p>领取返利、福利和礼包，请先安装游戏盒子。</p>"
            "<p><a href=\"#\" style=\"display:inline-block;padding:12px 40px;border-radius:22px;"
            "background:#6137e7;color:#fff;text-decoration:none\">立即下载</a></p>"
            "<p style=\"color:#999\">渠道：%s</p></body></html>" % html.escape(agent))


# The user centre's customer-service chat page, which a deployment's setting points at an
# outside chat service and the demo's at this server.
CHAT_PATH = "/webchatbot/h5chat.html"
CHAT_PAGE = text_page("智能客服", "您好，我是智能客服，请问有什么可以帮您？",
                      "常见问题：充值未到账、账号找回、礼包领取。", "人工客服工作时间 9:00-21:00。")
# The texts the login forms link to and the real-name form's details.
AGREEMENT_PAGE = text_page("用户协议", "欢迎使用本平台的游戏服务。", "注册、登录即表示您同意本协议的全部条款。")
PRIVACY_PAGE = text_page("隐私协议", "我们只为提供游戏服务收集必要的信息。", "您的账号信息不会提供给第三方。")
ANTI_ADDICTION_PAGE = text_page("防沉迷系统详情", "未成年人每日游戏时长受到限制。", "完成实名认证后按认证结果计时。")
# The accounts' head image: a 64-point orange disc with a white figure, made here.
HEAD_IMAGE = "Public/head.png"


def head_png():
    size = 64
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            dx, dy = x + 0.5 - 32, y + 0.5 - 32
            inside = dx * dx + dy * dy <= 31 * 31
            head = dx * dx + (dy + 8) ** 2 <= 10 * 10
            body = dy > 6 and dx * dx + (dy - 24) ** 2 <= 20 * 20
            if not inside:
                rows.extend((0, 0, 0, 0))
            elif head or body:
                rows.extend((255, 255, 255, 255))
            else:
                rows.extend((255, 140, 0, 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


DEFAULT_PAGES = {"Agreement/rw": TASK_PAGE, "sdkservicesdk/sdk_kefu_index": SERVICE_PAGE,
                 "Agreement/xieyi": AGREEMENT_PAGE, "User/yinsi": PRIVACY_PAGE,
                 "Agreement/Information2": ANTI_ADDICTION_PAGE}
SMS_CODE = "123456"
# The orders paid from a balance, and the account figure each one takes from.
BALANCE_PAYMENTS = {"TtbpayBillion/ttbnew": "money", "TtbpayBillion/djqpay": "djq",
                    "TtbpayBillion/starcoinpay": "starcoin"}
# The spending ledger of each balance, and the platform coins' income ledger (top-ups).
SPENDING_LEDGERS = {"money": "Userexpand/payptblog", "djq": "Sdkhome/paydjqlog",
                    "starcoin": "Sdkhome/paystarcoinlog"}
TOP_UP_LEDGER = "Userexpand/getptblog"

# The checkout's stand-in data: every pay way the SDK knows, the subsidy on offer, and two
# coupons (one usable).
CHECKOUT_ORDER_PATHS = ("AlipayappBillion/apppay", "AlipayappotherBillion/apppay", "Wxh5Billion/h5pay",
                        "Wxh5otherBillion/h5pay")
CHECKOUT_PAY_WAYS = {
    "code": 1, "msg": "", "zuv": 1280, "djq": "35.50", "starcoin": "12.3", "discount": "0.95",
    "billion": True, "b_discount": "0.8", "coupon": True,
    "data": [{"z": 1, "b": "平台币", "c": "1"}, {"z": 4, "b": "代金券", "c": "0"},
             {"z": 10, "b": "星币", "c": "1"}, {"z": 5, "b": "支付宝", "c": "1"},
             {"z": 6, "b": "微信支付", "c": "1"}],
}
CHECKOUT_COUPONS = [
    {"gamename": "演示游戏", "cid": 71, "coupon_name": "新人满减券", "pay_money": 6, "coupon_money": 2,
     "av_time": "2026-12-31", "av": "1", "gid": 1001},
    {"gamename": "全平台", "cid": 72, "coupon_name": "通用满减券", "pay_money": 100, "coupon_money": 10,
     "av_time": "2026-12-31", "av": "0", "gid": 0},
]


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


def welfare_state():
    """The welfare tab's data as a new session finds it."""
    return {
        "fuli": {
            "fanli": "单日充值满100元返10%平台币，满500元返15%，次日到账。",
            "vipList": [{"item1": "VIP1", "item2": "累计充值10元"}, {"item1": "VIP2", "item2": "累计充值100元"},
                        {"item1": "VIP3", "item2": "累计充值500元"}, {"item1": "VIP4", "item2": "累计充值1000元"}],
            "box_content": "\n通过盒子登录游戏可额外领取：\n1. 每日签到礼包\n2. 首充双倍返利\n3. 专属客服\n4. 每周限定抽奖\n",
        },
        "gifts": [
            {"id": 11, "lx": 0, "name": "新手礼包", "excerpt": "金币×1000、体力药水×5", "end_time": "2027-06-30",
             "card_context": "金币×1000、体力药水×5"},
            {"id": 12, "lx": 0, "name": "每日礼包", "excerpt": "钻石×20", "end_time": "2027-12-31",
             "card_context": "钻石×20"},
            {"id": "21", "lx": 1, "name": "VIP专属礼包", "excerpt": "坐骑碎片×10", "end_time": "2027-03-01",
             "card_context": "坐骑碎片×10"},
        ],
        "codes": {},
        "coupons": [
            {"cid": 12, "gamename": "星火燎原", "time": "2026-12-01至2027-01-31", "coupon_money": "5", "pay_money": "50",
             "is_get": "0", "end_time": "2027-01-31"},
            {"cid": 13, "gamename": "星火燎原", "time": "2026-12-01至2027-01-31", "coupon_money": "20",
             "pay_money": "200", "is_get": "0", "end_time": "2027-01-31"},
            {"cid": 14, "gamename": "星火燎原", "time": "2026-12-01至2027-01-31", "coupon_money": "50",
             "pay_money": "500", "is_get": "1", "end_time": "2027-01-31"},
        ],
        "claimed": set(),
    }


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
            # A reply held for a test stays held past a reset no longer.
            self.release_held(None)
            self.held = []  # (path, threading.Event) of each held reply scripted
            self.slow = {}  # path (None: every path) -> ms each answer comes late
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
            self.user_centre_reset()
            self.reset_checkout()
            self.reset_payments()
            self.community = Community()
            self.welfare = welfare_state()
        for scenario in getattr(self, "scenarios", []):
            self.add_scenario(scenario)

    def release_held(self, path):
        kept = []
        for held_path, gate in getattr(self, "held", []):
            if path is None or held_path == path:
                gate.set()
            else:
                kept.append((held_path, gate))
        self.held = kept

    def add_scenario(self, scenario):
        self.lists.update(scenario.get("lists", {}))
        self.sequences.update(scenario.get("replies", {}))
        self.pages.update(scenario.get("pages", {}))
        self.community.add(scenario.get("comments", []))
        self.checkout.update(scenario.get("checkout", {}))
        for name, figures in scenario.get("accounts", {}).items():
            account = self.accounts.setdefault(name, {"password": "demo123", "verified": True})
            account.update({k: v for k, v in figures.items() if k != "verified"})
            account["verified"] = bool(figures.get("verified", account["verified"]))
            account["figures"] = True
            if "money" in figures:
                self.balances[name] = str(figures["money"])

    def account_answer(self, path, p):
        """The home, pay ways and balance of an account a scenario gave figures, from those
        figures, so that no screen contradicts another; None for any other request."""
        name = {"sdkhomexiao/index": "username", "PayBillion/getPayWayios": "zz",
                "Ttbpay/getZUV": "b"}.get(path)
        account = self.accounts.get(p.get(name, "")) if name else None
        if not account or not account.get("figures"):
            return None
        user = p[name]
        if path == "Ttbpay/getZUV":
            return {"z": 1, "b": self.balance_of(user)}
        if path == "PayBillion/getPayWayios":
            return dict(self.checkout.get("payways") or CHECKOUT_PAY_WAYS, zuv=self.balance_of(user),
                        djq=str(account.get("djq", "0")), starcoin=str(account.get("starcoin", "0")))
        phone = self.phones.get(user, account.get("mobile", ""))
        return {"a": 1, "b": "", "c": {
            "uinfo": {"avatar": account.get("avatar", ""), "vippic": "", "paypic": "",
                      "nicename": account.get("nicename", ""), "user_login": user,
                      "money": self.balance_of(user), "djq": str(account.get("djq", "0")),
                      "starcoin": str(account.get("starcoin", "0")), "ismobile": 1 if phone else 0,
                      "mobile": phone[:3] + "****" + phone[7:] if phone else "",
                      "id_card": 1 if account["verified"] else 0, "weidu": account.get("weidu", 0)},
            "coupon": account.get("coupon", {"money": "0", "count": "0"})}}

    def register_account(self, name, password, mobile=""):
        """A new account: its own name, nothing on any balance, unverified, and bound to the
        phone it registered with; every screen reports these figures alike."""
        self.accounts[name] = {"password": password, "verified": False, "figures": True, "mobile": mobile}
        self.balances[name] = "0"

    def list_page(self, path, p, host="127.0.0.1"):
        listing = self.lists.get(path, {})
        pages = listing.get("pages", [])
        if "by" in listing:
            # One list for each value of the request field "by" names (a tab's status).
            pages = pages.get(p.get(listing["by"], ""), []) if isinstance(pages, dict) else []
        own = self.ledgers.get((p.get("username", ""), path))
        if own:
            # What the account paid or bought heads the first page; the scenario's pages stay
            # as they are, so none of their rows moves out of sight.
            pages = [own + (pages[0] if pages else [])] + pages[1:]
        total = len(pages)
        try:
            wanted = int(p.get("pagecode", "1") or 1)
        except ValueError:
            wanted = 1
        rows = pages[wanted - 1] if 1 <= wanted <= total else []
        # An article's or a message's address without a scheme is a page of this server ("pages").
        base = "http://%s%s" % (host, PREFIX)

        def absolute(row):
            if not isinstance(row, dict):
                return row
            local = {key: base + row[key] for key in ("openurl", "url")
                     if isinstance(row.get(key), str) and row[key] and "://" not in row[key]}
            return dict(row, **local)

        rows = [absolute(row) for row in rows]
        shape = listing.get("shape", "envelope")
        if shape == "data":
            return {"a": 1, "b": "", "c": {"data": [row for page in pages for row in page]}}
        if shape == "top_paging":
            # "allnum" is the page count, as the message centre reads it; a scenario may ask for
            # the item count instead ("allnum": "items") to show that the list still ends.
            allnum = sum(len(page) for page in pages) if listing.get("allnum") == "items" else total
            return {"a": 1, "b": "", "c": rows, "nowpage": wanted, "allnum": allnum}
        if shape == "top_level":
            return {"lists": rows, "now_page": wanted, "total_page": total}
        return {"a": 1, "b": "", "c": {"lists": rows, "now_page": wanted, "total_page": total}}

    # --- Welfare tab and discount coupons ---------------------------------------------
    # Gift packs and claimable coupons with what the player claimed since the last reset; the
    # welfare page's texts; server openings as a "top_level" list of a scenario with its "auto".
    def welfare_answer(self, path, p):
        state = self.welfare
        if path == "Sdkdetail/fuli":
            return {"a": 1, "b": "", "c": state["fuli"]}
        if path == "Sdkdetail1/card":
            try:
                category = int(p.get("lx", "0") or 0)
            except ValueError:
                category = -1
            packs = []
            for pack in state["gifts"]:
                if pack["lx"] != category:
                    continue
                row = {k: v for k, v in pack.items() if k != "lx"}
                code = state["codes"].get(pack["id"])
                row["status"] = code is not None
                row["code"] = code or ""
                packs.append(row)
            return packs
        if path == "Card1/receive":
            ids = [pack["id"] for pack in state["gifts"]]
            card = p.get("cardid", "")
            pack_id = next((i for i in ids if str(i) == card), None)
            if pack_id is None:
                return {"a": 0, "b": "礼包不存在"}
            if pack_id in state["codes"]:
                return {"a": 0, "b": "您已领取过该礼包"}
            state["codes"][pack_id] = "GIFT-%s-%04d" % (pack_id, len(state["codes"]) + 1)
            return {"a": 1, "b": "领取成功，请在礼包码处复制"}
        if path == "Sdkdetailxiao/couponlists":
            rows = [dict(c, is_get="1" if c["cid"] in state["claimed"] else c.get("is_get", "0"))
                    for c in state["coupons"]]
            return {"a": 1, "b": "", "c": {"data": rows}}
        if path == "Sdkdetailxiao/getcoupon":
            known = {str(c["cid"]): c["cid"] for c in state["coupons"]}
            cid = known.get(p.get("cid", ""))
            if cid is None:
                return {"a": 0, "b": "抵扣券不存在"}
            if cid in state["claimed"]:
                return {"a": 0, "b": "已领取"}
            state["claimed"].add(cid)
            return {"a": 1, "b": "领取成功"}
        if path == "Sdkdetailxiao/getcouponall":
            state["claimed"].update(c["cid"] for c in state["coupons"])
            return {"a": 1, "b": "领取成功"}
        if path in ("Sdkdetailxiao/record", "Sdkdetailxiao/allRecord"):
            return {"a": 1, "b": "", "c": [{"nickname": "小号1", "status": "未领", "id": 71},
                                           {"nickname": "<b>小号2</b>", "status": "已领", "id": 72}]}
        if path == "Server/lists2" and path in self.lists:
            reply = self.list_page(path, p)
            reply["auto"] = self.lists[path].get("auto", 0)
            return reply
        return None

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

    # -- The checkout: pay ways, the checkout's coupons and the SDK's own order numbers --
    # Scenario key "checkout": {"payways": the pay-way reply, "coupons": the coupon list}.
    # An app or web order is paid on its payment page (below, under Payments); the SDK asks
    # for its result by the order number it sent with the order ("x"), which is taken here to
    # the number the stand-in gave that order, so an answer is about that order alone.

    def reset_checkout(self):
        self.checkout = {"payways": CHECKOUT_PAY_WAYS, "coupons": CHECKOUT_COUPONS}
        self.checkout_numbers = {}  # the SDK's order number -> the sequence of the stand-in's

    def checkout_answer(self, path, p):
        if path in CHECKOUT_ORDER_PATHS:
            if p.get("x"):
                # The order made next takes the following sequence number.
                self.checkout_numbers[p["x"]] = self.orders + 1
            return None  # the order itself is answered with the payments
        if path == "Pay/getUserSuccess" and p.get("x") in self.checkout_numbers:
            sequence = self.checkout_numbers[p["x"]]
            for number in self.payment_orders:
                if int(number[-4:]) == sequence:
                    p["x"] = number
            return None
        if path == "PayBillion/getPayWayios":
            return self.checkout.get("payways")
        if path == "payxiao/getcoupons":
            return {"code": 1, "msg": "", "data": self.checkout.get("coupons", [])}
        return None

    # -----------------------------------------------------------------------------------
    # Payments: the cashier of the stand-in payment client, the WeChat web-payment page, the
    # orders they pay, the platform-coin balance and the payment result the SDK asks for.
    # An order is paid only by its page's pay button; the result address the cashier leads
    # to proves nothing by itself, and "Pay/getUserSuccess" answers from the paid orders.

    def reset_payments(self):
        self.payment_orders = {}   # order number -> {"user", "money", "kind", "paid"}
        self.balances = {}         # user -> platform coins, as decimal text
        self.ledgers = {}          # (user, ledger path) -> entries, newest first

    def add_ledger_entry(self, user, path, remark, money):
        entry = {"time": time.strftime("%Y-%m-%d %H:%M"), "remark": remark, "money": money}
        self.ledgers.setdefault((user, path), []).insert(0, entry)

    def new_payment_order(self, user, money, kind):
        number = self.next_order()
        self.payment_orders[number] = {"user": user, "money": money, "kind": kind, "paid": False}
        return number

    def balance_of(self, user):
        return self.balances.get(user, "100")

    def pay_order(self, number):
        order = self.payment_orders.get(number)
        if not order or order["paid"]:
            return order is not None
        order["paid"] = True
        if order["kind"] == "topup":
            from decimal import Decimal, InvalidOperation
            try:
                added = Decimal(order["money"])
            except InvalidOperation:
                added = Decimal(0)
            self.balances[order["user"]] = str(Decimal(self.balance_of(order["user"])) + added)
            self.add_ledger_entry(order["user"], TOP_UP_LEDGER, "平台币充值", str(added))
        return True

    def balance_payment(self, path, p):
        """An order paid from a balance. An account a scenario gave figures pays from them, so
        that its home, pay ways and balance show what is left; it cannot pay more than it
        has. Other accounts have no balance of record and are always paid."""
        from decimal import Decimal, InvalidOperation
        user, kind = p.get("f", ""), BALANCE_PAYMENTS[path]
        account = self.accounts.get(user)
        if account and account.get("figures"):
            try:
                amount = Decimal(p.get("b", ""))
            except InvalidOperation:
                return {"z": 0, "b": "", "c": "金额无效"}
            held = Decimal(self.balance_of(user) if kind == "money" else str(account.get(kind, "0")))
            if amount < 0 or amount > held:
                return {"z": 2, "b": "", "c": "余额不足"}
            if kind == "money":
                self.balances[user] = str(held - amount)
            else:
                account[kind] = str(held - amount)
            self.add_ledger_entry(user, SPENDING_LEDGERS[kind], p.get("k") or "游戏充值", str(amount))
        return {"z": 1, "b": self.next_order(), "c": "支付成功"}

    def payment_answer(self, path, p, host):
        base = "http://%s%s" % (host, PREFIX)
        if path in ("Alipay/alipay", "AlipayappBillion/apppay", "AlipayappotherBillion/apppay"):
            topup = path == "Alipay/alipay"
            number = self.new_payment_order(p.get("c", ""), p.get("b", ""), "topup" if topup else "order")
            sign = hashlib.md5(("sign" + number).encode()).hexdigest()
            return {"z": 1, "b": "", "c": "demo_signed_order&app_id=2001&total_amount=%s&out_trade_no=%s&sign=%s"
                    % (urllib.parse.quote(p.get("b", ""), safe=""), number, sign)}
        if path == "Wxh5ptb/wxpay":
            number = self.new_payment_order(p.get("c", ""), p.get("b", ""), "topup")
            return {"z": 1, "b": "", "c": base + "pay/page?order=" + number}
        if path in ("Wxh5Billion/h5pay", "Wxh5otherBillion/h5pay"):
            number = self.new_payment_order(p.get("c", ""), p.get("b", ""), "order")
            return {"code": 1, "msg": "", "data": base + "pay/page?order=" + number}
        if path == "Pay/getUserSuccess":
            user, number = p.get("z", ""), p.get("x")
            paid = [o for n, o in self.payment_orders.items()
                    if o["user"] == user and o["paid"] and (number is None or n == number)]
            return {"z": 1 if paid else 0, "b": "支付成功" if paid else "未支付"}
        if path == "Ttbpay/getZUV":
            return {"z": 1, "b": self.balance_of(p.get("b", ""))}
        return None

    def payment_page(self, path, q):
        """The HTML of a payment page (GET), or None."""
        def page(title, body):
            return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                    "<body style=\"font-family:sans-serif;text-align:center\">%s</body></html>" % (title, body))
        button = ("<button id=\"%s\" onclick=\"%s\" style=\"display:block;width:80%%;margin:12px auto;"
                  "padding:14px;font-size:18px\">%s</button>")
        if path == "pay/cashier":
            order, scheme = q.get("order", ""), q.get("scheme", "")
            fields = dict(urllib.parse.parse_qsl(order))
            number = fields.get("out_trade_no", "")
            if not scheme or number not in self.payment_orders:
                return page("收银台", "<h2>订单无效</h2>")
            back = scheme + "://safepay/?"
            done = json.dumps(PREFIX + "pay/cashier/pay?" + urllib.parse.urlencode({"order": number, "scheme": scheme}))
            cancel = json.dumps(back + urllib.parse.urlencode({"resultStatus": "6001", "memo": "用户中途取消"}))
            fail = json.dumps(back + urllib.parse.urlencode({"resultStatus": "4000", "memo": "余额不足"}))
            return page("收银台", "<h2>收银台</h2><p id=\"amount\">￥%s</p>" % fields.get("total_amount", "")
                        + button % ("pay", "location.href=" + done.replace('"', "&quot;"), "确认支付")
                        + button % ("fail", "location.href=" + fail.replace('"', "&quot;"), "余额不足")
                        + button % ("cancel", "location.href=" + cancel.replace('"', "&quot;"), "取消"))
        if path == "pay/cashier/pay":
            number, scheme = q.get("order", ""), q.get("scheme", "")
            if not scheme or not self.pay_order(number):
                return page("收银台", "<h2>订单无效</h2>")
            back = scheme + "://safepay/?" + urllib.parse.urlencode(
                {"resultStatus": "9000", "memo": "支付成功",
                 "result": "out_trade_no=%s&sign=%s" % (number, secrets.token_hex(16))})
            return page("收银台", "<h2>支付成功</h2><script>location.href=%s;</script>" % json.dumps(back))
        if path == "pay/page":
            number = q.get("order", "")
            if number not in self.payment_orders:
                return page("微信支付", "<h2>订单无效</h2>")
            pay = json.dumps(PREFIX + "pay/page/pay?" + urllib.parse.urlencode({"order": number}))
            return page("微信支付", "<h2>微信支付</h2><p>订单 %s</p>" % number
                        + button % ("pay", "location.href=" + pay.replace('"', "&quot;"), "确认支付"))
        if path == "pay/page/pay":
            if not self.pay_order(q.get("order", "")):
                return page("微信支付", "<h2>订单无效</h2>")
            return page("微信支付", "<h2 id=\"paid\">支付完成，请返回游戏</h2>")
        return None

    # -----------------------------------------------------------------------------------

    # Each handler takes the request's fields (a dict) and answers a JSON value.
    def answer(self, path, p, host):
        figures = self.account_answer(path, p)
        if figures is not None:
            return figures
        checkout = self.checkout_answer(path, p)
        if checkout is not None:
            return checkout
        if path in self.sequences:
            return self.sequence_reply(path)
        welfare = self.welfare_answer(path, p)
        if welfare is not None:
            return welfare
        if path in self.lists or (p.get("username", ""), path) in self.ledgers:
            return self.list_page(path, p, host)
        payment = self.payment_answer(path, p, host)
        if payment is not None:
            return payment
        if path.startswith("Sdkcomments/"):
            return self.community.answer(path, p)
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
            if phone not in self.accounts:
                self.register_account(phone, secrets.token_hex(4), mobile=phone)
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
            self.register_account(user, password)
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
        if path in BALANCE_PAYMENTS:
            return self.balance_payment(path, p)
        if path == "Alipay/alipay":
            return {"z": 1, "b": "", "c": "demo_signed_order&out_trade_no=%s" % self.next_order()}
        if path == "Wxh5ptb/wxpay":
            return {"z": 1, "b": "", "c": "http://%s/pay/page?order=%s" % (host, self.next_order())}
        if path == "login/oneRegister":
            return {"z": 1, "b": "nb%06d" % secrets.randbelow(1000000)}
        if path == "loginxiao/xiaohao":
            return self.picker_list(p.get("z", ""), host)
        if path == "Index/adddllog":
            return {"a": 1, "b": "", "c": ""}
        if path == "Sdkhome/forgetpassword":
            return {"a": 1, "b": "修改成功"}
        if path == "Service/getkefu":
            return {"code": 1, "msg": "", "data": {"url": ""}}
        return self.user_centre_answer(path, p, host)

    # The user centre: phone binding, messages marked read and the sub-accounts of an account
    # (kept per account name, so that an added or renamed one shows in the next list).
    def user_centre_reset(self):
        self.phones = {}
        self.read_messages = []
        self.sub_accounts = {}

    def user_centre_subs(self, user):
        return self.sub_accounts.setdefault(user, [
            {"rolename": "剑客", "zonename": "一区", "rolelevel": "30", "lasttime": "1",
             "nickname": "小号1", "username": user + "_1"}])

    # The login window's picker: the account's sub-accounts with their login values, and the
    # account's head image.
    def picker_list(self, user, host):
        now = str(int(time.time()))
        rows = []
        for i, sub in enumerate(self.user_centre_subs(user)):
            rows.append({"id": i + 1, "nickname": sub["nickname"], "username": sub["username"], "login_time": now,
                         "lasttime": sub.get("lasttime", "0"),
                         "sign": hashlib.md5((sub["username"] + now).encode()).hexdigest()})
        return {"code": 1, "msg": "", "headimage": "http://%s%s%s" % (host, PREFIX, HEAD_IMAGE), "data": rows}

    def user_centre_answer(self, path, p, host):
        user = p.get("username", "")
        if path == "sdkhomexiao/index":
            phone = self.phones.get(user, "")
            return {"a": 1, "b": "", "c": {
                "uinfo": {"avatar": "", "vippic": "", "paypic": "", "nicename": "", "user_login": user,
                          "money": "0", "djq": "0", "starcoin": "0", "ismobile": 1 if phone else 0,
                          "mobile": phone[:3] + "****" + phone[7:] if phone else "",
                          "id_card": 1 if self.accounts.get(user, {}).get("verified") else 0, "weidu": 0},
                "coupon": {"money": "0", "count": "0"}}}
        if path == "Sdkhome/bdtel":
            if len(p.get("tel", "")) != 11 or p.get("newcode") != SMS_CODE:
                return {"a": 0, "b": "验证码错误"}
            self.phones[user] = p["tel"]
            return {"a": 1, "b": "绑定成功"}
        if path == "Sdkhome/jiebang":
            if p.get("code") != SMS_CODE:
                return {"a": 0, "b": "验证码错误"}
            # Kept as no phone, so that the number an account came with does not return.
            self.phones[user] = ""
            return {"a": 1, "b": "解绑成功"}
        if path == "Mynews/news":
            self.read_messages.append(p.get("id", ""))
            return {"a": 1, "b": ""}
        if path == "Sdkhome/myxiaohao":
            return {"a": 1, "b": "", "c": self.user_centre_subs(user)}
        if path == "loginxiao/addxiaohao":
            name = p.get("x", "")
            subs = self.user_centre_subs(p.get("z", ""))
            if not name or len(name.encode("utf-16-le")) // 2 > 8:
                return {"code": 0, "msg": "名称无效"}
            subs.append({"rolename": "", "zonename": "", "rolelevel": "", "lasttime": "0", "nickname": name,
                         "username": "%s_%d" % (p.get("z", ""), len(subs) + 1)})
            # The login window's picker takes the whole new list from the reply.
            reply = self.picker_list(p.get("z", ""), host)
            reply["msg"] = "添加成功"
            return reply
        if path == "Sdkhome/editxiaohao":
            for sub in self.user_centre_subs(user):
                if sub["username"] == p.get("xiaohao"):
                    sub["nickname"] = p.get("nickname", "")
                    return {"a": 1, "b": "修改成功"}
            return {"a": 0, "b": "小号不存在"}
        return None


# ---------------------------------------------------------------------------------------
# The community: comments, their replies, likes and posts


class Community:
    PAGE = 5

    def __init__(self):
        self.comments = []
        self.liked = set()
        self.posts = []

    def add(self, comments):
        self.comments.extend(json.loads(json.dumps(comments)))

    def find(self, comment_id):
        for comment in self.comments:
            if str(comment.get("id")) == str(comment_id):
                return comment
            for reply in comment.get("replies", []):
                if str(reply.get("id")) == str(comment_id):
                    return reply
        return None

    def record(self, item, user):
        record = {k: v for k, v in item.items() if k != "replies"}
        record["number_reply"] = len(item.get("replies", []))
        record["isgood"] = 1 if (user, str(item.get("id"))) in self.liked else 0
        return record

    def page(self, items, p):
        try:
            wanted = max(1, int(p.get("pagecode", "1") or 1))
        except ValueError:
            wanted = 1
        total = (len(items) + self.PAGE - 1) // self.PAGE
        rows = items[(wanted - 1) * self.PAGE:wanted * self.PAGE]
        user = p.get("username", "")
        return {"a": 1, "b": "", "c": {"lists": [self.record(r, user) for r in rows], "now_page": wanted,
                                       "total_page": total}}

    def answer(self, path, p):
        if path == "Sdkcomments/get":
            if p.get("px") == "0":
                ordered = sorted(self.comments, key=lambda c: c.get("createtime", ""), reverse=True)
            else:
                ordered = sorted(self.comments, key=lambda c: c.get("good", 0), reverse=True)
            return self.page(ordered, p)
        if path == "Sdkcomments/listscomments":
            comment = self.find(p.get("comments_id"))
            if comment is None:
                return {"a": 0, "b": "评论不存在", "c": ""}
            return self.page(comment.get("replies", []), p)
        if path == "Sdkcomments/good":
            comment = self.find(p.get("comments_id"))
            key = (p.get("username", ""), str(p.get("comments_id")))
            if comment is None:
                return {"a": 0, "b": "评论不存在", "c": ""}
            if key in self.liked:
                return {"a": 0, "b": "您已经点过赞了", "c": ""}
            self.liked.add(key)
            comment["good"] = comment.get("good", 0) + 1
            return {"a": 1, "b": "点赞成功", "c": ""}
        if path == "Sdkcomments/commit":
            if not p.get("content", "").strip():
                return {"a": 0, "b": "评论内容不能为空", "c": ""}
            if p.get("pid") and self.find(p["pid"]) is None:
                return {"a": 0, "b": "评论不存在", "c": ""}
            self.posts.append(dict(p))
            return {"a": 1, "b": "评论成功，审核通过后显示", "c": ""}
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
                reply = order["reply"]
                if reply.get("hold"):
                    reply["gate"] = threading.Event()
                    service.held.append((order["path"], reply["gate"]))
                service.scripted.setdefault(order["path"], []).append(reply)
                return self.send(200, b"{}", "application/json")
            elif name == "release":
                path = json.loads(body.decode("utf-8")).get("path") if body else None
                service.release_held(path)
                return self.send(200, b"{}", "application/json")
            elif name == "slow":
                order = json.loads(body.decode("utf-8"))
                delay = int(order.get("delay_ms", 0))
                if delay > 0:
                    service.slow[order.get("path")] = delay
                else:
                    service.slow.pop(order.get("path"), None)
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
        if url.path == "/box/download":
            # The box app's download page, which the rebate and hand-over links fall back to.
            agent = dict(urllib.parse.parse_qsl(url.query)).get("ag", "")
            return self.send(200, box_download_page(agent).encode("utf-8"), "text/html; charset=utf-8")
        if url.path == CHAT_PATH:
            return self.send(200, CHAT_PAGE.encode("utf-8"), "text/html; charset=utf-8")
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
        if self.command == "GET" and page is None:
            with service.lock:
                page = service.payment_page(path, dict(pairs or []))
        with service.lock:
            service.requests.append({
                "path": path,
                "channel": "encoded" if encoded else "plain",
                "method": self.command,
                "decoded": pairs is not None,
                "referer": self.headers.get("Referer"),
                "params": [[k, pairs_to_json(v)] for k, v in (pairs or [])],
            })
            queue = service.scripted.get(path)
            scripted = queue.pop(0) if queue else None
            fields = {k: as_text(pairs_to_json(v)) for k, v in (pairs or [])}
            try:
                answer = None if scripted else service.answer(path, fields, self.headers.get("Host", "127.0.0.1"))
            except Exception as error:  # a bad request must not take the stand-in down
                answer = {"z": 0, "code": 0, "a": 0, "x": str(error), "b": str(error), "msg": str(error)}
            late = service.slow.get(path, service.slow.get(None, 0))
        if late:
            time.sleep(late / 1000.0)
        if scripted:
            return self.reply_scripted(scripted, encoded)
        if self.command == "GET" and path == HEAD_IMAGE:
            return self.send(200, head_png(), "image/png")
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
        # Bounded: a test that never releases its reply does not keep a thread for ever.
        if "gate" in reply:
            reply["gate"].wait(120)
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


# What scripts/run serves: each screen's data, then the demo's account over them.
DEMO_SCENARIOS = ("screens", "community", "welfare", "usercentre", "checkout", "demo")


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
    names = list(DEMO_SCENARIOS) if "--demo" in args else []
    names += [args[i + 1] for i, arg in enumerate(args[:-1]) if arg == "--scenario"]
    scenarios = []
    for name in names:
        if not os.path.isfile(name):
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
