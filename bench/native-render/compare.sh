#!/bin/sh
# The native display list against Canvas 2D on the same scene, one after the other in one run:
# prints each page's own steady frame rate with the runner's --bench line, and the ratio of
# the steady rates. Run from the repository with a built runner:
# bench/native-render/compare.sh [BUILD_DIR] (default build-release). The runner counts the
# frames of the page's loading too, which cost next to nothing headless now that a present does
# not wait for its own frame: 1,500 leave room for the page's own window after them.
# Under Xvfb or without a display alike: the runner uses headless GL.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-release}
run() {
  TOLVAN_BENCH_PAGE="index.html$1" TOLVAN_BENCH_FRAMES="${TOLVAN_BENCH_FRAMES:-1500}" \
    "$root/bench/page-bench.sh" "$root/bench/native-render" "$build" --option nativeRender=YES
}
native=$(run '?native')
canvas=$(run '')
echo "native-render $native"
echo "canvas-2d     $canvas"
echo "$native $canvas" | tr ' ' '\n' | sed -n 's/.*fps=//p' | paste -sd' ' | awk '{ printf "ratio %.2f\n", $1 / $2 }'
