#!/bin/sh
# The native display list against Canvas 2D on the same scene, one after the other in one run,
# and the scene's plain GL floor (native_render_floor_bench): prints each page's own steady frame
# rate with the runner's --bench line (Canvas 2D also with the batched GL path, --option
# nativeGLBatch=YES), the floor's rate, the load average before and after, the ratios of the
# steady rates and what the floor's rate is to Canvas 2D's. Run from the repository with a built runner:
# bench/native-render/compare.sh [BUILD_DIR] (default build-release). The runner counts the
# frames of the page's loading too (the page counts its own window from its 200th frame): 1,800
# leave room for loading and the window of 1,000 frames after it.
# Under Xvfb or without a display alike: the runner uses headless GL.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-release}
run() {
  page=$1
  shift
  TOLVAN_BENCH_PAGE="index.html$page" TOLVAN_BENCH_FRAMES="${TOLVAN_BENCH_FRAMES:-1800}" \
    "$root/bench/page-bench.sh" "$root/bench/native-render" "$build" --option nativeRender=YES "$@"
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
native=$(run '?native')
canvas=$(run '')
batched=$(run '' --option nativeGLBatch=YES)
floor=$("$root/bench/floor-fps.sh" "$build/bin/native_render_floor_bench")
echo "native-render $native"
echo "canvas-2d     $canvas"
echo "batched       $batched"
echo "floor         fps=${floor:-unknown}"
echo "load          $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)"
mine=$(echo "$native" | sed -n 's/.*fps=\([0-9.]*\).*/\1/p')
theirs=$(echo "$canvas" | sed -n 's/.*fps=\([0-9.]*\).*/\1/p')
batch=$(echo "$batched" | sed -n 's/.*fps=\([0-9.]*\).*/\1/p')
echo "${mine:-0} ${theirs:-0} ${floor:-0} ${batch:-0}" | awk '{
  if ($2 > 0) printf "ratio %.2f", $1 / $2; else printf "ratio unknown"
  if ($4 > 0) printf " (%.2f over batched canvas-2d)", $1 / $4
  if ($2 > 0 && $3 > 0) printf "; floor/canvas-2d %.2f, native-render %.2f of the floor\n", $3 / $2, $1 / $3; else print "" }'
