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
  record LOG  appends the head of the client's request to LOG (its lines as they came, then
              an empty line), answers the handshake properly, and drops the connection when
              the client sends anything
  accept TEXT answers "101" with Upgrade and Connection and then the header lines TEXT (escapes
              read), where {accept} stands for the right Sec-WebSocket-Accept of the client's
              key and {wrong} for the one of another key; then stays silent

usage: raw_socket_server.py MODE [TEXT | LOG]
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


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data.split(b"\r\n\r\n")[0]


def headers_of(head):
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
    return headers


def accept_of(key):
    return base64.b64encode(hashlib.sha1(key.encode() + ACCEPT_SUFFIX).digest())


def answer(connection, key, lines=b"Sec-WebSocket-Accept: {accept}\r\n"):
    lines = lines.replace(b"{accept}", accept_of(key)).replace(b"{wrong}", accept_of("another key"))
    connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + lines + b"\r\n")


def report(connection):
    headers = headers_of(read_head(connection))
    key = headers.get("sec-websocket-key", "")
    answer(connection, key)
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


def serve(connection, mode, text, lock):
    try:
        if mode == "greet":
            connection.sendall(text)
        elif mode == "record":
            head = read_head(connection)
            with lock, open(text, "a", newline="") as log:
                log.write("".join(line + "\n" for line in head.decode("latin-1").split("\r\n")) + "\n")
            answer(connection, headers_of(head).get("sec-websocket-key", ""))
            connection.recv(4096)
            return
        elif mode == "accept":
            answer(connection, headers_of(read_head(connection)).get("sec-websocket-key", ""), text)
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
    if mode == "record":
        text = sys.argv[2]
    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("listening on %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, mode, text, lock), daemon=True).start()


if __name__ == "__main__":
    main()
