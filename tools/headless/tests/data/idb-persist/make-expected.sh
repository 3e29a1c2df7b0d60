#!/bin/sh
# Records the console lines that headless Chromium prints for the page's two phases, once,
# into expected-chromium.txt: the write phase and then the read phase in one profile and
# against one server (one origin), as two runs of the app share one home. Needs Debian's
# chromium and python3-websockets; never run by the tests.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
profile=$(mktemp -d)
python3 "$root/tools/testing/page_server.py" "$here" > "$out" &
server=$!
trap 'kill $server; rm -rf "$out" "$profile"' EXIT
while ! grep -q listening "$out"; do sleep 0.2; done
port=$(awk '{print $3}' "$out")
for phase in write read; do
  CHROMIUM_PROFILE="$profile" /usr/bin/python3 "$here/../conformance/record_console.py" \
    "http://127.0.0.1:$port/index.html?phase=$phase" "persist: " "persist: done"
done > "$here/expected-chromium.txt"
