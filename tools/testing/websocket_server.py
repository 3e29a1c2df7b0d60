#!/usr/bin/python3
"""A loopback WebSocket server for socket tests (python3-websockets). It prints
"listening on <port>" once it accepts connections, and echoes every message as it came
(text as text, binary as binary), whatever its size, except for these commands sent as text:
  close <code> <reason>   the server starts the closing handshake with that code and reason
  drop                    the server drops the TCP connection without a closing handshake
  ping <data>             the server pings with <data> and, once the pong came, sends
                          "pong <data>"
  fragments <count> <n>   the server sends one binary message of <count> fragments of <n> bytes
  in fragments of <n>     the server echoes every later binary message in fragments of <n>
                          bytes (0: whole again)
  header <length>         the server sends a binary frame header that announces <length>
                          payload bytes, and then nothing
  endless <n> <limit>     the server begins a text message and sends continuation frames of
                          <n> characters that never end it; after <limit> characters it stops
                          sending and leaves the message open
  invalid text later      the server sends a text message in three fragments: "ab", then
                          f4 90 80 80 (no UTF-8 sequence begins so), and "c" 2 s later
  split text              the server sends "h" and U+1F600 in three fragments that cut the
                          character's four bytes 1 + 2 + 1
With --tls CERT KEY it serves wss with that certificate.

usage: websocket_server.py [--tls CERT KEY]
"""
import argparse
import asyncio
import ssl
import sys

import websockets


async def endless_fragments(size, limit):
    fragment = "x" * size
    for _ in range(limit // size):
        yield fragment
    # Never the last fragment: the message stays open until the connection ends.
    await asyncio.Future()


async def serve_client(websocket, path=None):
    fragment_bytes = 0
    try:
        async for message in websocket:
            if isinstance(message, str) and message.startswith("close "):
                _, code, reason = (message + " ").split(" ", 2)
                await websocket.close(int(code), reason.strip())
                return
            if message == "drop":
                websocket.transport.abort()
                return
            if isinstance(message, str) and message.startswith("ping "):
                data = message[len("ping "):]
                await (await websocket.ping(data))
                await websocket.send("pong " + data)
                continue
            if isinstance(message, str) and message.startswith("fragments "):
                _, count, size = message.split(" ")
                await websocket.send([bytes(int(size))] * int(count))
                continue
            if isinstance(message, str) and message.startswith("in fragments of "):
                fragment_bytes = int(message.split(" ")[3])
                continue
            if isinstance(message, bytes) and fragment_bytes and len(message) > fragment_bytes:
                await websocket.send([message[at:at + fragment_bytes] for at in range(0, len(message), fragment_bytes)])
                continue
            if isinstance(message, str) and message.startswith("endless "):
                _, size, limit = message.split(" ")
                await websocket.send(endless_fragments(int(size), int(limit)))
                continue
            if message == "invalid text later":
                websocket.transport.write(b"\x01\x02ab" + b"\x00\x04\xf4\x90\x80\x80")
                await asyncio.sleep(2)
                if not websocket.transport.is_closing():
                    websocket.transport.write(b"\x80\x01c")
                continue
            if message == "split text":
                websocket.transport.write(b"\x01\x02h\xf0" + b"\x00\x02\x9f\x98" + b"\x80\x01\x80")
                continue
            if isinstance(message, str) and message.startswith("header "):
                # FIN and binary, then the 64-bit length form, unmasked as a server sends.
                websocket.transport.write(b"\x82\x7f" + int(message.split(" ")[1]).to_bytes(8, "big"))
                continue
            await websocket.send(message)
    except websockets.ConnectionClosed:
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    # No keepalive pings: a client busy with a large message on a loaded machine would miss
    # their deadline and the server would close with 1011, which no test asks for.
    async with websockets.serve(serve_client, "127.0.0.1", 0, ssl=context, max_size=None, ping_interval=None) as server:
        print("listening on %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        sys.exit(asyncio.run(main()))
    except KeyboardInterrupt:
        pass
