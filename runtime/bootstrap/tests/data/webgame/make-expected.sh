#!/bin/sh
# Records the console lines that headless Chromium prints for the browser test pages, once,
# into page/expected-chromium*.txt. Needs Debian's chromium; never run by the tests.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=$(mktemp)
profile=$(mktemp -d)
python3 "$root/tools/testing/page_server.py" --echo-posts "$here/page" > "$out" &
server=$!
trap 'kill $server; rm -rf "$out" "$profile"' EXIT
for i in 1 2 3 4 5 6 7 8 9 10; do
  [ -s "$out" ] && break
  sleep 1
done
port=$(awk '{print $3}' "$out")
# A fresh profile, so that no storage is left from an earlier run; the page's timers run
# within the virtual time budget.
record() {
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --user-data-dir="$profile" \
    --enable-logging=stderr --v=0 --virtual-time-budget=10000 --dump-dom \
    "http://127.0.0.1:$port/$1" 2>&1 >/dev/null | grep -a '"page: ' \
    | sed 's/.*CONSOLE[^"]*"//; s/", source.*//' > "$here/page/$2" || true
}
record 'index.html?q=1' expected-chromium.txt
record scripts.html expected-chromium-scripts.txt
