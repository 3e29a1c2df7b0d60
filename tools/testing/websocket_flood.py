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
                          byte no UTF-8 has (the message is text), "protocol" a new message
  pingpong COUNT          COUNT pings with the payloads "0", "1", ... and then the text
                          "pinged", in one write; it then reads the client's frames and
                          answers the client's first text message with "pongs " and the
                          payloads of the pongs that came before it, comma-separated
  sink                    nothing: it only holds the connection open
Every other mode never reads another byte after the handshake, and every bounded flood ends
with the text message "done"; the server keeps the connection open afterwards. It needs no
WebSocket library: the frames are written as bytes.

usage: websocket_flood.py pings COUNT | messages TOTAL SIZE | texts TOTAL SIZE | fragmented TOTAL SIZE | unfinished SIZE
                          | ticks MS | bigticks MS SIZE | broken SIZE WAY | pingpong COUNT | sink
"""
import asyncio
import base64
import hashlib
import itertools
import sys
import time

ACCEPT_SUFFIX = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CHUNK = 64 * 1024
MODES = {"pings": 1, "messages": 2, "texts": 2, "fragmented": 2, "unfinished": 1, "ticks": 1, "bigticks": 2, "broken": 2,
         "pingpong": 1, "sink": 0}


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
    """The mode the request's path names, or the command line's."""
    parts = head.split(b" ", 2)[1].decode(errors="replace").strip("/").split("/") if b" " in head else [""]
    if parts[0] in MODES and len(parts) == MODES[parts[0]] + 1:
        return parts[0], parts[1:]
    return default


async def serve(reader, writer, default):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        writer.close()
        return
    mode, args = mode_of(head, default)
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
    finally:
        writer.close()


async def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if MODES.get(mode) != len(args):
        sys.exit(__doc__)
    server = await asyncio.start_server(lambda r, w: serve(r, w, (mode, args)), "127.0.0.1", 0, backlog=1024)
    print("listening on %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
