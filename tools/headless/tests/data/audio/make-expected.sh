#!/bin/sh
# Records the lines headless Chromium prints for the audio page, once, into
# expected-chromium.txt (autoplay allowed, as the runtime plays without a gesture). Needs
# Debian's chromium and python3-websockets; never run by the tests.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
python3 "$root/tools/testing/page_server.py" "$here" > "$out" &
server=$!
trap 'kill $server; rm -f "$out"' EXIT
while ! grep -q listening "$out"; do sleep 0.2; done
port=$(awk '{print $3}' "$out")
CHROMIUM_FLAGS="--autoplay-policy=no-user-gesture-required" /usr/bin/python3 \
  "$root/tools/headless/tests/data/conformance/record_console.py" "http://127.0.0.1:$port/index.html" \
  "audio: " "audio: done" > "$here/expected-chromium.txt"
