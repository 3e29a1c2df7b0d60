#!/usr/bin/env python3
"""Draws the SDK's placeholder images at build time: plain shapes in the theme's colours,
written as RGBA PNGs with the standard library alone.

Usage: make_placeholders.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import zlib

ORANGE = (255, 140, 0)
GREY = (153, 153, 153)
DARK = (51, 51, 51)


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) at the pixel's centre."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def coverage(distance):
    """Anti-aliased inside test: distance < 0 is inside."""
    return max(0.0, min(1.0, 0.5 - distance))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def painter(shapes):
    """shapes: list of (colour, distance function); later shapes paint over earlier ones."""
    def pixel(x, y):
        r = g = b = a = 0.0
        for colour, distance in shapes:
            c = coverage(distance(x, y))
            if c <= 0:
                continue
            r, g, b = (r * (1 - c) + colour[0] * c, g * (1 - c) + colour[1] * c, b * (1 - c) + colour[2] * c)
            a = a + (1 - a) * c
        if a > 0:
            return (int(r), int(g), int(b), int(a * 255 + 0.5))
        return (0, 0, 0, 0)
    return pixel


def circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def stroke(points, width):
    def distance(x, y):
        return min(segment_distance(x, y, *points[i], *points[i + 1]) for i in range(len(points) - 1)) - width / 2
    return distance


def helper_icon(centre_x):
    """The floating button: an orange disc with a white ring, centred at centre_x of 60 × 90."""
    return painter([
        (ORANGE, circle(centre_x, 45, 28)),
        ((255, 255, 255), lambda x, y: abs(math.hypot(x - centre_x, y - 45) - 16) - 2.5),
        ((255, 255, 255), circle(centre_x, 45, 6)),
    ])


def ticket(accent):
    """A coupon's stub, 110 x 100: the accent colour with rounded left corners and two notches
    cut at the right edge, where the stub meets the rest of the coupon."""
    def pixel(x, y):
        notch = min(math.hypot(x - 110, y), math.hypot(x - 110, y - 100)) - 9
        corner = min(max(abs(x - 55) - 55, abs(y - 50) - 50), 0) + math.hypot(max(8 - x, 0), max(max(8 - y, y - 92), 0))
        if corner > 0.5 or notch < 0:
            return (0, 0, 0, 0)
        return accent + (255,)
    return pixel


IMAGES = {
    # The back chevron of the navigation bars.
    "NB_nav_back.png": (50, 50, painter([(DARK, stroke([(31, 10), (17, 25), (31, 40)], 4))])),
    # The web page's "open in browser" button: three dots.
    "nb_tab_webMore.png": (50, 50, painter([(DARK, circle(cx, 25, 4)) for cx in (11, 25, 39)])),
    # The floating button: docked at the left edge (right half visible), at the right edge (left
    # half visible) and fully shown.
    "nb_suIcon_left.png": (60, 90, helper_icon(30)),
    "nb_suIcon_right.png": (60, 90, helper_icon(30)),
    "nb_suIcon_center.png": (60, 90, helper_icon(30)),
    # The empty list placeholder: an open box.
    "nb_list_empty.png": (120, 96, painter([
        (GREY, stroke([(20, 40), (20, 86), (100, 86), (100, 40)], 4)),
        (GREY, stroke([(20, 40), (60, 56), (100, 40)], 4)),
        (GREY, stroke([(20, 40), (40, 14), (80, 14), (100, 40)], 4)),
    ])),
    # The checkout's pay ways: a disc in the way's colour with a white mark.
    "pelo_pay_ptbIcon.png": (48, 48, painter([(ORANGE, circle(24, 24, 22)), ((255, 255, 255), circle(24, 24, 8))])),
    "pelo_pay_djqIcon.png": (48, 48, painter([
        ((233, 75, 60), circle(24, 24, 22)),
        ((255, 255, 255), lambda x, y: max(abs(x - 24) - 11, abs(y - 24) - 7)),
    ])),
    "pelo_pay_alipayIcon.png": (48, 48, painter([
        ((22, 119, 255), circle(24, 24, 22)),
        ((255, 255, 255), stroke([(14, 16), (34, 16), (24, 16), (24, 34)], 4)),
    ])),
    "pelo_pay_wxIcon.png": (48, 48, painter([
        ((7, 193, 96), circle(24, 24, 22)),
        ((255, 255, 255), circle(20, 22, 9)),
        ((255, 255, 255), circle(30, 28, 7)),
    ])),
    # The star coins (the checkout's way and the ledger's tab): a purple disc with a white
    # five-pointed star.
    "nb_tabbar_xin.png": (48, 48, painter([
        ((97, 55, 231), circle(24, 24, 22)),
        ((255, 255, 255), stroke([(24 + 13 * math.sin(math.radians(144 * i)), 25 - 13 * math.cos(math.radians(144 * i)))
                                  for i in range(6)], 3)),
    ])),
    # The checkout's title picture beside "充值中心": an orange coin with a yuan sign.
    "pelo_pay_titleIcon.png": (28, 28, painter([
        (ORANGE, circle(14, 14, 13)),
        ((255, 255, 255), stroke([(9, 7), (14, 13), (19, 7)], 2.2)),
        ((255, 255, 255), stroke([(14, 13), (14, 22)], 2.2)),
        ((255, 255, 255), stroke([(9.5, 14.5), (18.5, 14.5)], 1.8)),
        ((255, 255, 255), stroke([(9.5, 18), (18.5, 18)], 1.8)),
    ])),
    # The coin top-up's pay way marks: an empty ring, and the chosen way's filled disc with a
    # white tick.
    "pelo_pay_btnNormalBg.png": (24, 24, painter([(GREY, lambda x, y: abs(math.hypot(x - 12, y - 12) - 9.5) - 1)])),
    "pelo_pay_btnSelectedBg.png": (24, 24, painter([
        ((97, 55, 231), circle(12, 12, 10.5)),
        ((255, 255, 255), stroke([(7, 12), (10.5, 15.5), (17, 8.5)], 2.2)),
    ])),
    # The payment result view's status pictures: a green tick when paid, a red cross when it
    # failed, and an orange clock while the service has yet to confirm the payment.
    "pelo_pay_resultSuccess.png": (40, 40, painter([
        ((7, 193, 96), circle(20, 20, 19)),
        ((255, 255, 255), stroke([(11, 20), (17.5, 26.5), (29, 14)], 4)),
    ])),
    "pelo_pay_resultFailure.png": (40, 40, painter([
        ((233, 75, 60), circle(20, 20, 19)),
        ((255, 255, 255), stroke([(13, 13), (27, 27)], 4)),
        ((255, 255, 255), stroke([(27, 13), (13, 27)], 4)),
    ])),
    "pelo_pay_resultPending.png": (40, 40, painter([
        (ORANGE, circle(20, 20, 19)),
        ((255, 255, 255), stroke([(20, 9), (20, 20), (28, 25)], 3.5)),
    ])),
    # The image view placeholder while a web image loads.
    "nb_image_placeholder.png": (64, 64, painter([
        ((235, 235, 235), lambda x, y: max(abs(x - 32), abs(y - 32)) - 30),
        (GREY, circle(22, 22, 6)),
        (GREY, stroke([(8, 52), (26, 34), (38, 46), (46, 38), (56, 52)], 3)),
    ])),
    # The activity list's empty picture: a calendar page.
    "nb_tab_noPic.png": (120, 95, painter([
        (GREY, stroke([(20, 20), (100, 20), (100, 88), (20, 88), (20, 20)], 4)),
        (GREY, stroke([(20, 38), (100, 38)], 4)),
        (GREY, stroke([(42, 10), (42, 28)], 4)),
        (GREY, stroke([(78, 10), (78, 28)], 4)),
    ])),
    # The sub-account row's expand button: a purple chevron pointing right; the expanded row
    # turns it a quarter turn clockwise, to point down.
    "nb_login_subArrow.png": (30, 30, painter([((0x61, 0x37, 0xE7), stroke([(11, 7), (20, 15), (11, 23)], 3))])),
    # Coupon stubs: the claim page's, and the my-coupon stub in its usable (1) and spent (0)
    # colours.
    "nb_su_couponCellBg.png": (110, 100, ticket((255, 140, 0))),
    "nb_tab_myCouponBg0.png": (110, 100, ticket((190, 190, 190))),
    "nb_tab_myCouponBg1.png": (110, 100, ticket((73, 88, 167))),
}

# The user centre's tab bar: one glyph a tab, grey when not chosen and blue when chosen.
TAB_BLUE = (0x49, 0x88, 0xFD)
TAB_GLYPHS = {
    "one": lambda colour: [(colour, circle(25, 17, 8)), (colour, stroke([(10, 42), (16, 32), (34, 32), (40, 42)], 4))],
    "two": lambda colour: [(colour, lambda x, y: max(abs(x - 25), abs(y - 30)) - 13),
                           ((255, 255, 255), lambda x, y: abs(x - 25) - 1.5)],
    "three": lambda colour: [(colour, stroke([(12, 25), (21, 34), (38, 15)], 5))],
    "four": lambda colour: [(colour, stroke([(12, 10), (12, 40), (38, 40), (38, 10), (12, 10)], 4)),
                            (colour, stroke([(18, 20), (32, 20)], 3)), (colour, stroke([(18, 30), (32, 30)], 3))],
    "five": lambda colour: [(colour, lambda x, y: abs(math.hypot(x - 25, y - 25) - 14) - 2.5),
                            (colour, circle(25, 25, 4))],
}
for _tab, _glyph in TAB_GLYPHS.items():
    IMAGES["nb_tabbar_%s0.png" % _tab] = (50, 50, painter(_glyph(GREY)))
    IMAGES["nb_tabbar_%s1.png" % _tab] = (50, 50, painter(_glyph(TAB_BLUE)))
# The avatar placeholder and the game icon placeholder of the user centre.
IMAGES["nb_noPic.png"] = (80, 80, painter([((220, 220, 220), circle(40, 40, 38)), (GREY, circle(40, 32, 12)),
                                           (GREY, stroke([(20, 64), (30, 52), (50, 52), (60, 64)], 6))]))
IMAGES["nb_tab_gamePlace.png"] = (80, 80, painter([((235, 235, 235), lambda x, y: max(abs(x - 40), abs(y - 40)) - 36),
                                                   (GREY, circle(40, 40, 12))]))


def main(args):
    if len(args) != 1:
        sys.stderr.write("usage: make_placeholders.py OUTPUT_FOLDER\n")
        return 2
    os.makedirs(args[0], exist_ok=True)
    for name, (width, height, pixel) in IMAGES.items():
        png(os.path.join(args[0], name), width, height, pixel)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
