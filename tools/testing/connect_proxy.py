#!/usr/bin/python3
"""A loopback HTTP proxy that only tunnels (CONNECT), for tests of how clients choose and use
a proxy. It prints "listening on <port>" once it accepts connections, appends the head of each
request it receives to LOG (its request line and header lines as they came, then an empty
line; flushed at once), answers CONNECT with 200 and then carries bytes both ways; any other
request is answered 405. With --to PORT every tunnel goes to 127.0.0.1:PORT, whatever host it
names, so that names no resolver knows reach the test's server.

usage: connect_proxy.py LOG [--to PORT]
"""
import socket
import sys
import threading


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(client, log_path, lock, to_port):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = client.recv(4096)
            if not chunk:
                return
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        line = lines[0]
        with lock, open(log_path, "a", newline="") as log:
            log.write("".join(each + "\n" for each in lines) + "\n")
        parts = line.split(" ")
        if len(parts) != 3 or parts[0] != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = parts[1].rpartition(":")
        upstream = socket.create_connection(("127.0.0.1", to_port) if to_port else (host.strip("[]"), int(port)))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if rest:
            upstream.sendall(rest)
        back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        back.start()
        pump(client, upstream)
        back.join()
        upstream.close()
    except OSError:
        pass
    finally:
        client.close()


def main():
    log_path = sys.argv[1]
    to_port = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--to" else 0
    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("listening on %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, log_path, lock, to_port), daemon=True).start()


if __name__ == "__main__":
    main()
