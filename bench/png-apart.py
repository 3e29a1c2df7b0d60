#!/usr/bin/env python3
# How far two PNG screenshots of the same size are apart: the pixels that differ in any
# channel, those more than 10 levels (4%) apart, and the most levels apart, on one line; or
# "blank" when the second shows nothing (a frame with the drawings out of view tells nothing).
# Reads the 8-bit RGB and RGBA PNGs the headless runner writes, with the standard library only.
#   bench/png-apart.py A.png B.png
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    at, idat, width, height, channels = 8, b'', 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour in (2, 6), 'only 8-bit RGB or RGBA'
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, b''.join(rows)


a, b = read_png(sys.argv[1]), read_png(sys.argv[2])
assert a[:3] == b[:3], 'different sizes'
channels, pa, pb = a[2], a[3], b[3]
if not any(pb[i] for i in range(0, len(pb)) if channels == 3 or i % 4 != 3):
    print('blank')
    sys.exit(0)
apart = past = most = 0
for i in range(0, len(pa), channels):
    d = max(abs(pa[i + c] - pb[i + c]) for c in range(channels))
    apart += d > 0
    past += d > 10
    most = max(most, d)
print('%10d %10d %8d' % (apart, past, most))
