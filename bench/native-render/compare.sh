#!/bin/sh
# The native display list against Canvas 2D on the same scene, one after the other in one run:
# prints each page's own steady frame rate with the runner's --bench line, and the ratio of
# the steady rates. Run from the
# repository with a built runner: bench/native-render/compare.sh [BUILD_DIR] (default build).
# Under Xvfb or without a display alike: the runner uses headless GL.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
port=${TOLVAN_BENCH_PORT:-47191}
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here" >/dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
sleep 2
run() {
  "$build/bin/tolvan-headless" --bench --size 800x600 --frames "${TOLVAN_BENCH_FRAMES:-700}" --timeout 120 \
    --option nativeRender=YES "http://127.0.0.1:$port/index.html$1" 2>/dev/null | grep -E '^bench |fps=' | tr '\n' ' '
}
native=$(run '?native')
canvas=$(run '')
echo "native-render $native"
echo "canvas-2d     $canvas"
echo "$native $canvas" | tr ' ' '\n' | sed -n 's/.*fps=//p' | paste -sd' ' | awk '{ printf "ratio %.2f\n", $1 / $2 }'
