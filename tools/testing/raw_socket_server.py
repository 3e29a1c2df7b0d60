#!/usr/bin/python3
"""A loopback TCP server that plays a WebSocket server by hand, for the tests of what a client
sends in its opening handshake and how it takes answers that are slow or not HTTP. It prints
"listening on <port>" once it accepts connections. Each connection is handled by MODE:
  silent      accepts and never answers
  greet TEXT  answers TEXT (Python escapes such as \\r\\n are read), then stays silent
  report      answers the handshake properly, reads the client's first frame and sends back
              one text message: "key <Sec-WebSocket-Key> mask <masking key in hex>
              origin <Origin, or none>", and drops the connection when the client sends
              anything more

usage: raw_socket_server.py MODE [TEXT]
"""
import base64
import hashlib
import socket
import sys
import threading

ACCEPT_SUFFIX = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    headers = {}
    for line in data.split(b"\r\n\r\n")[0].split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode()] = value.strip().decode()
    return headers


def report(connection):
    headers = read_request(connection)
    key = headers.get("sec-websocket-key", "")
    accept = base64.b64encode(hashlib.sha1(key.encode() + ACCEPT_SUFFIX).digest())
    connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    head = read_exactly(connection, 2)
    length = head[1] & 0x7F
    if length == 126:
        length = int.from_bytes(read_exactly(connection, 2), "big")
    elif length == 127:
        length = int.from_bytes(read_exactly(connection, 8), "big")
    mask = read_exactly(connection, 4) if head[1] & 0x80 else b""
    read_exactly(connection, length)
    text = ("key %s mask %s origin %s" % (key, mask.hex(), headers.get("origin", "none"))).encode()
    connection.sendall(bytes([0x81, len(text)]) + text)


def serve(connection, mode, text):
    try:
        if mode == "greet":
            connection.sendall(text)
        elif mode == "report":
            report(connection)
            # The client's next bytes (its close frame) end the connection at once.
            connection.recv(4096)
            return
        while connection.recv(4096):
            pass
    except (ConnectionError, OSError):
        pass
    finally:
        connection.close()


def main():
    mode = sys.argv[1]
    text = sys.argv[2].encode().decode("unicode_escape").encode("latin-1") if len(sys.argv) > 2 else b""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("listening on %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, mode, text), daemon=True).start()


if __name__ == "__main__":
    main()
