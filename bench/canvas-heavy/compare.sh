#!/bin/sh
# The runner against headless Chromium and against the plain GL floor of the same frame
# (canvas_floor_bench), one after the other in one run: prints the runner's --bench line,
# Chromium's own "canvas-heavy fps=" line, the floor's "floor fps=" line, the ratios of the
# runner's steady rate to Chromium's and to the floor's, and the load average before and after.
# Run from the repository with a Release build: bench/canvas-heavy/compare.sh [BUILD_DIR]
# (default build-release). Never run by the tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-release}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=$(TOLVAN_BENCH_FRAMES="${TOLVAN_BENCH_FRAMES:-200}" "$here/../page-bench.sh" "$here" "$build")
chromium=$("$here/chromium-fps.sh")
floor=$("$here/../floor-fps.sh" "$build/bin/canvas_floor_bench")
echo "tolvan   $ours"
echo "chromium $chromium"
echo "floor    fps=$floor"
echo "load     $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)"
# The runner's rate follows "fps" in its bench line; Chromium's follows "fps=".
mine=$(echo "$ours" | sed -n 's/.* fps \([0-9.]*\).*/\1/p')
theirs=$(echo "$chromium" | sed -n 's/.*fps=//p')
echo "$mine $theirs ${floor:-0}" | awk '{
  if ($2 > 0) printf "ratio %.2f (chromium)", $1 / $2; else printf "ratio unknown (chromium)"
  if ($3 > 0) printf ", %.2f of the floor; floor/chromium %.2f\n", $1 / $3, ($2 > 0 ? $3 / $2 : 0); else print ", floor unknown" }'
