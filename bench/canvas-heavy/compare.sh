#!/bin/sh
# The runner against headless Chromium and against the plain GL floor of the same frame
# (canvas_floor_bench), one after the other in one run: prints the runner's --bench line with
# its default per-call path and with the batched GL path (--option nativeGLBatch=YES),
# Chromium's own "canvas-heavy fps=" line, the floor's "floor fps=" line, the ratios of each of
# the runner's steady rates to Chromium's and to the floor's, and the load average before and
# after. Run from the repository with a Release build: bench/canvas-heavy/compare.sh [BUILD_DIR]
# (default build-release). Never run by the tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-release}
frames="${TOLVAN_BENCH_FRAMES:-600}"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=$(TOLVAN_BENCH_FRAMES="$frames" "$here/../page-bench.sh" "$here" "$build")
batched=$(TOLVAN_BENCH_FRAMES="$frames" "$here/../page-bench.sh" "$here" "$build" --option nativeGLBatch=YES)
chromium=$("$here/chromium-fps.sh")
floor=$("$here/../floor-fps.sh" "$build/bin/canvas_floor_bench")
echo "tolvan   $ours"
echo "batched  $batched"
echo "chromium $chromium"
echo "floor    fps=$floor"
echo "load     $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)"
# The runner's rate follows "fps" in its bench line; Chromium's follows "fps=".
theirs=$(echo "$chromium" | sed -n 's/.*fps=//p')
for line in "per-call:$ours" "batched:$batched"; do
  mine=$(echo "${line#*:}" | sed -n 's/.* fps \([0-9.]*\).*/\1/p')
  echo "${line%%:*} ${mine:-0} ${theirs:-0} ${floor:-0}" | awk '{
    if ($3 > 0) printf "%-8s ratio %.2f (chromium)", $1, $2 / $3; else printf "%-8s ratio unknown (chromium)", $1
    if ($4 > 0) printf ", %.2f of the floor; floor/chromium %.2f\n", $2 / $4, ($3 > 0 ? $4 / $3 : 0); else print ", floor unknown" }'
done
