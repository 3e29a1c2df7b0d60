#!/bin/sh
# Start-up of the headless runner against Debian's headless Chromium on the same small WebGL
# page, side by side in one run: each program's time from its spawn to the page's console
# line after its first drawn frame, several runs each (alternating, after one warm-up run of
# each), the medians and their ratios. The floor (bin/startup_floor) runs beside them: the
# least this machine does to draw that frame with the runner's script engine and GL libraries.
# Run from the repository with a built runner (a Release build for figures):
# bench/startup/compare.sh [BUILD_DIR] (default build); TOLVAN_BENCH_RUNS runs of each
# (default 9). Run by hand for comparisons, never in tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${TOLVAN_BENCH_RUNS:-9}
work=$(mktemp -d)
# A free port of the kernel's choosing: other benchmarks may serve their pages at the same time.
port=${TOLVAN_BENCH_PORT:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here" >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
url="http://127.0.0.1:$port/index.html"
mark='startup first-frame-drawn'
i=0
until curl -sf "$url" | grep -q "$mark"; do
  i=$((i + 1))
  [ "$i" -lt 50 ] || { echo "the page server did not start on port $port" >&2; exit 1; }
  sleep 0.1
done

ours() {
  TOLVAN_HOME="$work/home" "$here/firstline.py" "$mark" 30 \
    "$build/bin/tolvan-headless" --size 320x240 --frames 3 --timeout 20 "$url"
}
floor() {
  "$here/firstline.py" "$mark" 30 "$build/bin/startup_floor"
}
# The flags of the other Chromium benchmarks (software GL); one profile for all runs, warm
# after the first as ours is.
chromium() {
  "$here/firstline.py" "$mark" 30 \
    chromium --headless --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader \
    --enable-logging=stderr --v=0 --window-size=320,240 --user-data-dir="$work/profile" "$url"
}

ours >/dev/null
floor >/dev/null
chromium >/dev/null
: >"$work/ours"
: >"$work/floor"
: >"$work/chromium"
i=0
while [ "$i" -lt "$runs" ]; do
  ours >>"$work/ours"
  floor >>"$work/floor"
  chromium >>"$work/chromium"
  i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
o=$(median "$work/ours")
f=$(median "$work/floor")
c=$(median "$work/chromium")
echo "tolvan-headless ms: $(tr '\n' ' ' <"$work/ours")"
echo "floor ms:           $(tr '\n' ' ' <"$work/floor")"
echo "chromium ms:        $(tr '\n' ' ' <"$work/chromium")"
echo "median tolvan-headless $o ms floor $f ms chromium $c ms"
awk -v o="$o" -v f="$f" -v c="$c" 'BEGIN { printf "ratio %.3f (tolvan-headless / chromium), floor / chromium %.3f, tolvan-headless / floor %.2f\n", o / c, f / c, o / f }'
