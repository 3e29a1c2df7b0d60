#!/bin/sh
# Records the console lines that headless Chromium prints for the conformance page, once,
# into expected-chromium.txt. Needs Debian's chromium; never run by the tests.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
python3 "$root/tools/testing/page_server.py" --conformance "$here" > "$out" &
server=$!
trap 'kill $server; rm -f "$out"' EXIT
while ! grep -q listening "$out"; do sleep 0.2; done
port=$(awk '{print $3}' "$out")
timeout 30 /usr/lib/chromium/chromium --headless --no-sandbox --disable-gpu --enable-logging=stderr --v=0 \
  --user-data-dir="$(mktemp -d)" --virtual-time-budget=10000 --dump-dom "http://127.0.0.1:$port/index.html" 2>&1 >/dev/null | grep '"conformance: ' \
  | sed 's/.*CONSOLE[^"]*"//; s/", source.*//' > "$here/expected-chromium.txt" || true
