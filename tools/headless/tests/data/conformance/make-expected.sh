#!/bin/sh
# Records the console lines that headless Chromium prints for the conformance page, once,
# into expected-chromium.txt, through the DevTools protocol in real time (record_console.py).
# Needs Debian's chromium and python3-websockets; never run by the tests. The page learns the
# socket server's port from its query (socket=PORT).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
sockets=$(mktemp)
python3 "$root/tools/testing/page_server.py" --conformance "$here" > "$out" &
server=$!
/usr/bin/python3 "$root/tools/testing/websocket_server.py" > "$sockets" &
socket_server=$!
trap 'kill $server $socket_server; rm -f "$out" "$sockets"' EXIT
while ! grep -q listening "$out" || ! grep -q listening "$sockets"; do sleep 0.2; done
port=$(awk '{print $3}' "$out")
socket_port=$(awk '{print $3}' "$sockets")
/usr/bin/python3 "$here/record_console.py" "http://127.0.0.1:$port/index.html?socket=$socket_port" \
  "conformance: " "conformance: done" > "$here/expected-chromium.txt"
