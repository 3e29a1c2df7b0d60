#!/bin/sh
# The native display list against Canvas 2D on the same scene, and the scene's plain GL floor
# (native_render_floor_bench), in one run of several rounds. Each round runs the display-list
# page, the Canvas 2D page, the Canvas 2D page with the batched GL path (--option
# nativeGLBatch=YES) and the floor one after the other, and prints their rates and the load
# average. The closing lines give each one's median over the rounds, and the median of the
# rounds' ratios: on a shared machine one page's rate moves by a third from one minute to the
# next, and pages measured side by side in a round share those conditions.
# Run from the repository with a built runner:
#   bench/native-render/compare.sh [BUILD_DIR [ROUNDS]]   (default build-release, 3 rounds)
# The runner counts the frames of the page's loading too (the page counts its own window from
# its 200th frame): 1,800 leave room for loading and the window of 1,000 frames after it.
# Under Xvfb or without a display alike: the runner uses headless GL.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-release}
rounds=${2:-3}
run() {
  page=$1
  shift
  TOLVAN_BENCH_PAGE="index.html$page" TOLVAN_BENCH_FRAMES="${TOLVAN_BENCH_FRAMES:-1800}" \
    "$root/bench/page-bench.sh" "$root/bench/native-render" "$build" --option nativeRender=YES "$@"
}
fps() { echo "$1" | sed -n 's/.*fps=\([0-9.]*\).*/\1/p'; }
table=$(mktemp)
trap 'rm -f "$table"' EXIT
round=1
while [ "$round" -le "$rounds" ]; do
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  native=$(run '?native')
  canvas=$(run '')
  batched=$(run '' --option nativeGLBatch=YES)
  floor=$("$root/bench/floor-fps.sh" "$build/bin/native_render_floor_bench")
  echo "round $round"
  echo "  native-render $native"
  echo "  canvas-2d     $canvas"
  echo "  batched       $batched"
  echo "  floor         fps=${floor:-unknown}"
  echo "  load          $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$(fps "$native") $(fps "$canvas") $(fps "$batched") ${floor:-}" >>"$table"
  round=$((round + 1))
done
# Columns: display list, Canvas 2D, batched Canvas 2D, floor; a page without a rate is left out.
awk '
function median(values, n,    i, j, t) {
  for (i = 2; i <= n; ++i)
    for (j = i; j > 1 && values[j - 1] > values[j]; --j) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
  return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
NF == 4 && $1 > 0 && $2 > 0 && $3 > 0 && $4 > 0 {
  ++n; native[n] = $1; canvas[n] = $2; batched[n] = $3; floor[n] = $4
  ratio[n] = $1 / $2; overBatched[n] = $1 / $3; floorRatio[n] = $4 / $2; ofFloor[n] = $1 / $4
  line = line sprintf(" %.2f", $1 / $2)
}
END {
  if (n == 0) { print "ratio unknown (no round gave every rate)"; exit 1 }
  printf "median of %d rounds: native-render %.1f fps, canvas-2d %.1f, batched %.1f, floor %.1f\n",
    n, median(native, n), median(canvas, n), median(batched, n), median(floor, n)
  printf "ratio %.2f (rounds:%s; %.2f over batched canvas-2d); floor/canvas-2d %.2f, native-render %.2f of the floor\n",
    median(ratio, n), line, median(overBatched, n), median(floorRatio, n), median(ofFloor, n)
}' "$table"
