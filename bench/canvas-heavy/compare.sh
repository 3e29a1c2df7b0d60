#!/bin/sh
# The runner against headless Chromium on the heavy 2D frame, one after the other in one run:
# prints the runner's --bench line, Chromium's own "canvas-heavy fps=" line and the ratio of
# the runner's steady rate to Chromium's. Run from the repository with a Release runner:
# bench/canvas-heavy/compare.sh [BUILD_DIR] (default build-release). Never run by the tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-release}
ours=$(TOLVAN_BENCH_FRAMES="${TOLVAN_BENCH_FRAMES:-200}" "$here/../page-bench.sh" "$here" "$build")
chromium=$("$here/chromium-fps.sh")
echo "tolvan   $ours"
echo "chromium $chromium"
# The runner's rate follows "fps" in its bench line; Chromium's follows "fps=".
mine=$(echo "$ours" | sed -n 's/.* fps \([0-9.]*\).*/\1/p')
theirs=$(echo "$chromium" | sed -n 's/.*fps=//p')
echo "$mine $theirs" | awk '{ if ($2 > 0) printf "ratio %.2f\n", $1 / $2; else print "ratio unknown" }'
