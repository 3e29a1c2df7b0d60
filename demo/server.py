#!/usr/bin/env python3
"""Serves the demo game (demo/www) on 127.0.0.1, with its tap sound (tap.wav) made here.

usage: server.py [--port PORT] [--root DIR]
Prints "listening on <port>" once it accepts connections.
"""
import argparse
import functools
import http.server
import io
import math
import os
import struct
import wave


def tap_sound(rate=22050, seconds=0.12):
    """A short falling blip as 16-bit mono WAV: a tone from 1320 to 660 Hz under a fast decay."""
    frames = bytearray()
    phase = 0.0
    count = int(rate * seconds)
    for i in range(count):
        t = i / count
        phase += 2 * math.pi * (1320 - 660 * t) / rate
        envelope = min(1.0, i / (rate * 0.004)) * (1 - t) ** 2
        frames += struct.pack("<h", int(12000 * envelope * math.sin(phase)))
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(bytes(frames))
    return out.getvalue()


# Files the server makes instead of reading them from the root.
MADE = {"/tap.wav": ("audio/wav", tap_sound())}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        made = MADE.get(self.path.split("?", 1)[0])
        if made is None:
            return super().do_GET()
        kind, body = made
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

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
