"""What every stand-in server's request handler does the same way: HTTP/1.1, no access log,
a whole reply with its length, and a request body read by its Content-Length."""
from http.server import BaseHTTPRequestHandler


class StandInHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def send(self, status, payload, content_type="text/plain"):
        if isinstance(payload, str):
            payload = payload.encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up on a reply held back (it timed out or ended).
            self.close_connection = True

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""
