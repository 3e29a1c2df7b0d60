#!/bin/sh
# Records the console lines that headless Chromium prints for the browser test page, once,
# into page/expected-chromium.txt. Needs Debian's chromium; never run by the tests.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
python3 "$root/tools/testing/page_server.py" --echo-posts "$here/page" > "$out" &
server=$!
trap 'kill $server; rm -f "$out"' EXIT
sleep 1
port=$(awk '{print $3}' "$out")
timeout 10 chromium --headless=new --no-sandbox --disable-gpu --enable-logging=stderr --v=0 \
  "http://127.0.0.1:$port/index.html?q=1" 2>&1 >/dev/null | grep '"page: ' \
  | sed 's/.*CONSOLE[^"]*"//; s/", source.*//' > "$here/page/expected-chromium.txt" || true
