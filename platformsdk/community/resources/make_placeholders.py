#!/usr/bin/env python3
"""Draws the community pages' placeholder images at build time, with the SDK bundle's own
drawing helpers: plain shapes in the theme's colours.

Usage: make_placeholders.py OUTPUT_FOLDER
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ui", "resources"))
import make_placeholders as bundle  # noqa: E402
from make_placeholders import GREY, circle, painter, stroke  # noqa: E402

PURPLE = (97, 55, 231)
ORANGE = (230, 160, 77)
LIGHT = (240, 240, 240)


def box(x0, y0, x1, y1):
    return lambda x, y: max(x0 - x, x - x1, y0 - y, y - y1)


def thumb(colour):
    """A raised thumb: a palm block with an upright thumb."""
    return painter([
        (colour, box(3, 10, 17, 18)),
        (colour, stroke([(7, 10), (9, 3), (11, 3), (11, 10)], 3)),
    ])


def ribbon(colour):
    """The reward badge's sash: a light band edged in the level's colour across the badge's
    diagonal, wide and long enough for the slanted reward text in the level's colour."""
    light = tuple(int(c + (255 - c) * 0.88) for c in colour)
    return painter([(colour, lambda x, y: abs((x + y) - 64) - 12), (light, lambda x, y: abs((x + y) - 64) - 10.5)])


def face(colour, smile):
    """The emoji key: a round face, smiling (typing) or a keyboard grid (sticker keyboard)."""
    shapes = [(colour, lambda x, y: abs(math.hypot(x - 24, y - 24) - 19) - 2)]
    if smile:
        shapes += [(colour, circle(17, 19, 3)), (colour, circle(31, 19, 3)),
                   (colour, lambda x, y: abs(math.hypot(x - 24, y - 24) - 11) - 1.5 if y > 27 else 99)]
    else:
        shapes += [(colour, box(13 + 8 * i, 15 + 8 * j, 17 + 8 * i, 19 + 8 * j)) for i in range(3) for j in range(2)]
        shapes += [(colour, box(16, 31, 32, 34))]
    return painter(shapes)


IMAGES = {
    # The empty guides list: an open book.
    "nb_tab_noPic.png": (120, 95, painter([
        (GREY, stroke([(10, 20), (60, 30), (110, 20), (110, 80), (60, 90), (10, 80), (10, 20)], 4)),
        (GREY, stroke([(60, 30), (60, 90)], 3)),
    ])),
    # The author picture while it loads or when there is none: a head and shoulders.
    "nb_noPic.png": (40, 40, painter([
        (LIGHT, circle(20, 20, 20)),
        (GREY, circle(20, 15.5, 6.5)),
        (GREY, lambda x, y: math.hypot(x - 20, y - 39) - 13),
    ])),
    "nb_tab_ping_good0.png": (20, 20, thumb(GREY)),
    "nb_tab_ping_good1.png": (20, 20, thumb(PURPLE)),
    "nb_tab_ping_gold1.png": (64, 64, ribbon(PURPLE)),
    "nb_tab_ping_gold2.png": (64, 64, ribbon(ORANGE)),
    "nb_tab_ping_gold3.png": (64, 64, ribbon((214, 120, 40))),
    # The comment rules banner: a purple band with a speech bubble.
    "nb_tab_ping_topPic.png": (750, 88, painter([
        ((236, 231, 253), box(0, 0, 750, 88)),
        (PURPLE, box(24, 22, 84, 58)),
        (PURPLE, stroke([(36, 58), (32, 70), (48, 58)], 4)),
        ((255, 255, 255), box(34, 32, 74, 35)),
        ((255, 255, 255), box(34, 44, 64, 47)),
        (PURPLE, box(110, 36, 700, 44)),
    ])),
    # The sort menu's arrow.
    "nb_tab_autoArrow.png": (15, 15, painter([(GREY, stroke([(3, 5), (7.5, 10), (12, 5)], 2))])),
    "nb_tab_emoji0.png": (48, 48, face((80, 80, 80), True)),
    "nb_tab_emoji1.png": (48, 48, face(PURPLE, False)),
}


if __name__ == "__main__":
    # The bundle's own writer, over this folder's images.
    bundle.IMAGES = IMAGES
    sys.exit(bundle.main(sys.argv[1:]))
