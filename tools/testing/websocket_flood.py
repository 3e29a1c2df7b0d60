#!/usr/bin/python3
"""A hostile loopback WebSocket server for flood tests. It answers the opening handshake of
every connection and prints "listening on <port>" once it accepts connections. What it sends
after the handshake is the mode's: the command line's, or the one a connection's path names
(/MODE/ARG/ARG..., so that one server serves a page's sockets of several kinds):
  pings COUNT             COUNT empty pings, as fast as the connection takes them
  messages TOTAL SIZE     binary messages of SIZE payload bytes, TOTAL payload bytes in all
                          (0: without end)
  texts TOTAL SIZE        the same as text messages of SIZE ASCII characters
  fragmented TOTAL SIZE   binary messages as "messages", each sent in fragments of 64 KiB
  unfinished SIZE         one binary message of SIZE bytes, all but its last byte, which
                          never comes
  ticks MS                every MS milliseconds the text "tick <the server's clock in ms>"
  bigticks MS SIZE        the same, each text filled with spaces to SIZE characters
  broken SIZE WAY         one message begun in fragments of 64 KiB, SIZE bytes in all, none
                          of them its last, and then what WAY names: "close" a close frame
                          (1000), "toobig" a fragment whose header passes any cap, "utf8" a
                          byte no UTF-8 has (the message is text), "protocol" a new message,
                          "reserved" a frame of a reserved opcode, "silent" nothing (the
                          server holds the message unfinished)
  pingpong COUNT          COUNT pings with the payloads "0", "1", ... and then the text
                          "pinged", in one write; it then reads the client's frames and
                          answers the client's first text message with "pongs " and the
                          payloads of the pongs that came before it, comma-separated
  sink                    nothing: it only holds the connection open
The modes below pace what they send (a server's pauses, a trickle, a server that holds):
  paused TOTAL SIZE FORM FROM TO SEED
                          binary messages as "messages", each sent whole (FORM "whole": one
                          final frame, the pause after half its payload) or in fragments of
                          64 KiB (FORM "fragments": the pause after half of them), with a pause
                          of FROM to TO ms in the middle of each message; the pauses are drawn
                          from SEED and the socket's number (the request's "?n=K", 0 without
                          it), so that a run can be replayed
  paced TOTAL SIZE MS     binary messages as "fragmented", one fragment every MS ms
  trickled SIZE COUNT MS  one final binary frame whose header announces SIZE payload bytes,
                          then COUNT of them at once and every MS ms after, but never its last
                          (MS 0: the first COUNT only, the server silent afterwards; COUNT 0:
                          nothing after the header)
  fed COUNT MS AND_MS     one binary message begun in a fragment of COUNT bytes, then a
                          fragment of COUNT bytes after MS ms, after AND_MS ms, after MS ms...,
                          none of them final
  holding SIZE MS         binary messages of SIZE bytes in fragments of 64 KiB and a last
                          fragment of 64 KiB, back to back; the server holds each message MS ms
                          before its last fragment, then writes that and at once, in the same
                          write, the next message's first fragment, and the rest of it
  halfticks MS SIZE       "bigticks", each text sent in two fragments (in one write)
  kept LEAD FIRST MS WITH a binary message of LEAD bytes (none when 0), then one begun with
                          FIRST bytes in fragments of 64 KiB, none final, and every MS ms after
                          WITH: "data" a fragment of 64 KiB more, "pongs" 66,000 bytes of pongs
                          nobody asked for; the message never ends
Every other mode never reads another byte after the handshake, and every bounded flood ends
with the text message "done"; the server keeps the connection open afterwards. It needs no
WebSocket library: the frames are written as bytes.

usage: websocket_flood.py [--workers N] pings COUNT | messages TOTAL SIZE | texts TOTAL SIZE | fragmented TOTAL SIZE | unfinished SIZE
                          | ticks MS | bigticks MS SIZE | broken SIZE WAY | pingpong COUNT | sink
                          | paused TOTAL SIZE FORM FROM TO SEED | paced TOTAL SIZE MS | trickled SIZE COUNT MS
                          | fed COUNT MS AND_MS | holding SIZE MS | halfticks MS SIZE | kept LEAD FIRST MS WITH
"""
import asyncio
import ctypes
import os
import signal
import socket
import base64
import hashlib
import itertools
import random
import sys
import time

ACCEPT_SUFFIX = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CHUNK = 64 * 1024
MODES = {"pings": 1, "messages": 2, "texts": 2, "fragmented": 2, "unfinished": 1, "ticks": 1, "bigticks": 2, "broken": 2,
         "pingpong": 1, "sink": 0, "paused": 6, "paced": 3, "trickled": 3, "fed": 3, "holding": 2, "halfticks": 2, "kept": 4}
PACED = ("paused", "paced", "trickled", "fed", "holding", "halfticks", "kept")
# The paced modes write at most this much at once, so that a server of many large messages
# keeps little of them in its own buffers.
PIECE = 1024 * 1024
ZEROS = bytes(PIECE)


def frame_header(opcode, length, final=True):
    first = (0x80 if final else 0) | opcode
    if length < 126:
        return bytes([first, length])
    if length < 65536:
        return bytes([first, 126]) + length.to_bytes(2, "big")
    return bytes([first, 127]) + length.to_bytes(8, "big")


# What ends a broken message.
BREAKS = {
    "close": frame_header(0x8, 2) + (1000).to_bytes(2, "big"),
    "toobig": frame_header(0x0, 2 ** 62),
    "utf8": frame_header(0x0, 1) + b"\xff",
    "protocol": frame_header(0x2, 1) + b"x",
    "reserved": frame_header(0x3, 1) + b"x",
    "silent": b"",
}


def repeated(unit, count, per_chunk):
    """`count` copies of `unit` (without end when count is None) in chunks of `per_chunk`."""
    while count is None or count > 0:
        batch = per_chunk if count is None else min(count, per_chunk)
        yield unit * batch
        if count is not None:
            count -= batch


def frames(mode, args):
    """The flood as chunks of about 64 KiB of whole frames."""
    if mode == "pings":
        ping = frame_header(0x9, 0)
        yield from repeated(ping, int(args[0]), CHUNK // len(ping))
    elif mode in ("messages", "texts"):
        total, size = int(args[0]), int(args[1])
        payload = b"x" * size if mode == "texts" else bytes(size)
        message = frame_header(0x1 if mode == "texts" else 0x2, size) + payload
        yield from repeated(message, total // size if total else None, max(1, CHUNK // len(message)))
    elif mode == "fragmented":
        total, size = int(args[0]), int(args[1])
        message = b"".join(frame_header(0x2 if at == 0 else 0x0, min(CHUNK, size - at), final=at + CHUNK >= size)
                           + bytes(min(CHUNK, size - at)) for at in range(0, size, CHUNK))
        yield from repeated(message, total // size if total else None, 1)
    elif mode == "unfinished":
        size = int(args[0])
        yield frame_header(0x2, size)
        yield from repeated(b"\0", size - 1, CHUNK)
    elif mode == "broken":
        size, way = int(args[0]), args[1]
        opcode = 0x1 if way == "utf8" else 0x2
        for at in range(0, size, CHUNK):
            part = min(CHUNK, size - at)
            yield frame_header(opcode if at == 0 else 0x0, part, final=False) + b"x" * part
        yield BREAKS[way]


def fragments(size, last=True):
    """A binary message of `size` zero bytes as fragments of 64 KiB, one frame each; without
    `last`, none of them is final (the message goes on)."""
    for at in range(0, size, CHUNK):
        part = min(CHUNK, size - at)
        yield frame_header(0x2 if at == 0 else 0x0, part, final=last and at + CHUNK >= size) + ZEROS[:part]


def count_of(total, size):
    """The messages of a flood of TOTAL bytes (0: without end)."""
    return itertools.count() if total == 0 else range(total // size)


async def write(writer, data):
    """Writes `data` and waits until the connection has taken most of it."""
    writer.write(data)
    await writer.drain()


async def write_zeros(writer, count):
    """Writes `count` zero bytes, PIECE bytes at a time."""
    for at in range(0, count, PIECE):
        await write(writer, ZEROS[:min(PIECE, count - at)])


async def paced(writer, mode, args, number):
    """The paced modes. A bounded flood returns once it is sent; the others never return."""
    if mode == "paused":
        total, size, form, low, high = int(args[0]), int(args[1]), args[2], float(args[3]), float(args[4])
        if form not in ("whole", "fragments"):
            raise ValueError("FORM is whole or fragments, not %r" % form)
        draw = random.Random("%s/%d" % (args[5], number))
        for _ in count_of(total, size):
            pause = draw.uniform(low, high) / 1000
            if form == "whole":
                half = size // 2
                await write(writer, frame_header(0x2, size))
                await write_zeros(writer, half)
                await asyncio.sleep(pause)
                await write_zeros(writer, size - half)
            else:
                middle = (size + CHUNK - 1) // CHUNK // 2
                for at, part in enumerate(fragments(size)):
                    if at == middle:
                        await asyncio.sleep(pause)
                    await write(writer, part)
    elif mode == "paced":
        total, size, interval = int(args[0]), int(args[1]), float(args[2]) / 1000
        for _ in count_of(total, size):
            for part in fragments(size):
                await write(writer, part)
                await asyncio.sleep(interval)
    elif mode == "trickled":
        size, count, interval = int(args[0]), int(args[1]), float(args[2]) / 1000
        await write(writer, frame_header(0x2, size))
        sent = 0
        while count > 0 and sent + count < size:
            await write_zeros(writer, count)
            sent += count
            if interval == 0:
                break
            await asyncio.sleep(interval)
        await asyncio.Future()
    elif mode == "fed":
        count, intervals = int(args[0]), itertools.cycle([float(args[1]) / 1000, float(args[2]) / 1000])
        await write(writer, frame_header(0x2, count, final=False) + bytes(count))
        for interval in intervals:
            await asyncio.sleep(interval)
            await write(writer, frame_header(0x0, count, final=False) + bytes(count))
    elif mode == "holding":
        size, hold = int(args[0]), float(args[1]) / 1000
        last = frame_header(0x0, CHUNK) + ZEROS[:CHUNK]
        begun = fragments(size, last=False)
        while True:
            for part in begun:
                await write(writer, part)
            await asyncio.sleep(hold)
            begun = fragments(size, last=False)
            await write(writer, last + next(begun))
    elif mode == "kept":
        lead, first, interval, way = int(args[0]), int(args[1]), float(args[2]) / 1000, args[3]
        if way not in ("data", "pongs"):
            raise ValueError("WITH is data or pongs, not %r" % way)
        if lead:
            await write(writer, frame_header(0x2, lead) + bytes(lead))
        # The message's first frame is empty, so that what follows is all continuation.
        await write(writer, frame_header(0x2, 0, final=False))
        for at in range(0, first, CHUNK):
            part = min(CHUNK, first - at)
            await write(writer, frame_header(0x0, part, final=False) + ZEROS[:part])
        # 528 pongs of 125 bytes: 66,000 bytes.
        pongs = (frame_header(0xA, 125) + bytes(125)) * 528
        while True:
            await asyncio.sleep(interval)
            await write(writer, frame_header(0x0, CHUNK, final=False) + ZEROS[:CHUNK] if way == "data" else pongs)
    elif mode == "halfticks":
        interval, size = float(args[0]) / 1000, int(args[1])
        while True:
            text = ("tick %.1f" % (time.time() * 1000)).encode()
            text += b" " * (size - len(text))
            half = len(text) // 2
            await write(writer, frame_header(0x1, half, final=False) + text[:half]
                        + frame_header(0x0, len(text) - half) + text[half:])
            await asyncio.sleep(interval)


async def read_frame(reader):
    """One frame of the client: its opcode and its unmasked payload."""
    head = await reader.readexactly(2)
    length = head[1] & 0x7F
    if length == 126:
        length = int.from_bytes(await reader.readexactly(2), "big")
    elif length == 127:
        length = int.from_bytes(await reader.readexactly(8), "big")
    mask = await reader.readexactly(4) if head[1] & 0x80 else b"\0\0\0\0"
    payload = await reader.readexactly(length)
    return head[0] & 0x0F, bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))


async def ping_pong(reader, writer, count):
    pings = b"".join(frame_header(0x9, len(str(i))) + str(i).encode() for i in range(count))
    writer.write(pings + frame_header(0x1, 6) + b"pinged")
    await writer.drain()
    pongs = []
    while True:
        opcode, payload = await read_frame(reader)
        if opcode == 0xA:
            pongs.append(payload.decode())
        elif opcode == 0x1:
            answer = ("pongs " + ",".join(pongs)).encode()
            writer.write(frame_header(0x1, len(answer)) + answer)
            await writer.drain()
            return


async def ticks(writer, interval, size=0):
    while True:
        text = ("tick %.1f" % (time.time() * 1000)).encode()
        text += b" " * (size - len(text))
        writer.write(frame_header(0x1, len(text)) + text)
        await writer.drain()
        await asyncio.sleep(interval / 1000)


def mode_of(head, default):
    """The mode the request's path names, or the command line's, and the socket's number (the
    path's "?n=K")."""
    target = head.split(b" ", 2)[1].decode(errors="replace") if b" " in head else ""
    path, _, query = target.partition("?")
    number = 0
    for pair in query.split("&"):
        name, _, value = pair.partition("=")
        if name == "n" and value.isdigit():
            number = int(value)
    parts = path.strip("/").split("/")
    if parts[0] in MODES and len(parts) == MODES[parts[0]] + 1:
        return parts[0], parts[1:], number
    return default + (number,)


async def serve(reader, writer, default):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        writer.close()
        return
    mode, args, number = mode_of(head, default)
    key = b""
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"sec-websocket-key":
            key = value.strip()
    accept = base64.b64encode(hashlib.sha1(key + ACCEPT_SUFFIX).digest())
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    # Nothing more is read but in pingpong: the transport stops reading once its small buffer
    # is full, and what the client sends then waits in the kernel until the client's own
    # buffers are full.
    try:
        if mode == "pingpong":
            await ping_pong(reader, writer, int(args[0]))
        elif mode == "ticks":
            await ticks(writer, float(args[0]))
        elif mode == "bigticks":
            await ticks(writer, float(args[0]), int(args[1]))
        elif mode in PACED:
            await paced(writer, mode, args, number)
            writer.write(frame_header(0x1, 4) + b"done")
            await writer.drain()
        elif mode != "sink":
            for chunk in frames(mode, args):
                writer.write(chunk)
                await writer.drain()
            if mode not in ("unfinished", "broken"):
                writer.write(frame_header(0x1, 4) + b"done")
                await writer.drain()
        await asyncio.Future()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    except ValueError as error:
        print("%s %s: %s" % (mode, "/".join(args), error), file=sys.stderr, flush=True)
    finally:
        writer.close()


def listening_socket(port):
    """A socket on 127.0.0.1:`port` that other processes may listen on too (the kernel spreads
    the connections among them)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("127.0.0.1", port))
    sock.listen(1024)
    return sock


async def serve_on(sock, mode, args):
    server = await asyncio.start_server(lambda r, w: serve(r, w, (mode, args)), sock=sock)
    async with server:
        await server.serve_forever()


def main():
    """`--workers N` before the mode serves in N processes, so that one process's time does
    not bound what a page of many sockets hears."""
    argv = sys.argv[1:]
    workers = 1
    if len(argv) >= 2 and argv[0] == "--workers":
        workers, argv = max(1, int(argv[1])), argv[2:]
    if not argv or MODES.get(argv[0]) != len(argv) - 1:
        sys.exit(__doc__)
    mode, args = argv[0], argv[1:]
    sock = listening_socket(0)
    port = sock.getsockname()[1]
    children = []
    for _ in range(workers - 1):
        child = os.fork()
        if child == 0:
            # A worker goes with the server that made it.
            ctypes.CDLL(None).prctl(1, signal.SIGTERM)
            sock.close()
            asyncio.run(serve_on(listening_socket(port), mode, args))
            os._exit(0)
        children.append(child)

    def stop(*_):
        for child in children:
            os.kill(child, signal.SIGTERM)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    print("listening on %d" % port, flush=True)
    try:
        asyncio.run(serve_on(sock, mode, args))
    except KeyboardInterrupt:
        stop()


if __name__ == "__main__":
    main()
