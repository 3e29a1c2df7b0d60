#!/usr/bin/python3
"""A hostile loopback WebSocket server for flood tests. It answers the opening handshake of
every connection, then never reads another byte from it, and prints "listening on <port>"
once it accepts connections. What it sends after the handshake is the mode's:
  pings COUNT             COUNT empty pings, as fast as the connection takes them
  messages TOTAL SIZE     binary messages of SIZE payload bytes, TOTAL payload bytes in all
  sink                    nothing: it only holds the connection open
Every flood is bounded in count and ends with the text message "done"; the server keeps the
connection open afterwards. It needs no WebSocket library: the frames are written as bytes.

usage: websocket_flood.py pings COUNT | messages TOTAL SIZE | sink
"""
import asyncio
import base64
import hashlib
import sys

ACCEPT_SUFFIX = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CHUNK = 64 * 1024


def frame_header(opcode, length):
    if length < 126:
        return bytes([0x80 | opcode, length])
    if length < 65536:
        return bytes([0x80 | opcode, 126]) + length.to_bytes(2, "big")
    return bytes([0x80 | opcode, 127]) + length.to_bytes(8, "big")


def frames(mode, args):
    """The flood as chunks of about 64 KiB of whole frames."""
    if mode == "pings":
        count = int(args[0])
        ping = frame_header(0x9, 0)
        per_chunk = CHUNK // len(ping)
        while count > 0:
            batch = min(count, per_chunk)
            yield ping * batch
            count -= batch
    elif mode == "messages":
        total, size = int(args[0]), int(args[1])
        message = frame_header(0x2, size) + bytes(size)
        per_chunk = max(1, CHUNK // len(message))
        count = total // size
        while count > 0:
            batch = min(count, per_chunk)
            yield message * batch
            count -= batch


async def serve(reader, writer, mode, args):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        writer.close()
        return
    key = b""
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"sec-websocket-key":
            key = value.strip()
    accept = base64.b64encode(hashlib.sha1(key + ACCEPT_SUFFIX).digest())
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    # Nothing more is read: the transport stops reading once its small buffer is full, and
    # what the client sends then waits in the kernel until the client's own buffers are full.
    try:
        if mode != "sink":
            for chunk in frames(mode, args):
                writer.write(chunk)
                await writer.drain()
            writer.write(frame_header(0x1, 4) + b"done")
            await writer.drain()
        await asyncio.Future()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode not in ("pings", "messages", "sink"):
        sys.exit(__doc__)
    server = await asyncio.start_server(lambda r, w: serve(r, w, mode, args), "127.0.0.1", 0)
    print("listening on %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
