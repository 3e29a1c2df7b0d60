#!/bin/sh
# Large vector drawings over the whole stage, filled at alpha 0.1, that leave the stage and come
# back (bench/native-render-pictures "?strips=N&cover&alpha=0.1&motion=return"), past the
# picture budget (from 40 drawings on) and within it, plain and under an 8x8 blur: a screenshot
# after they came back for the last time against one of the same drawings standing, pictured
# once. One line a scene: the pixels apart (any channel), those more than
# 4% (10 levels) apart, and the most levels apart. Run from the repository, for example:
#   bench/native-render-return.sh build-release
# TOLVAN_RETURN_COUNTS chooses the counts (default "24 48 60 200"); TOLVAN_RETURN_FRAMES the
# frames a run (default 30: the page's last return is at its 23rd, and the runner counts a
# few frames less than the page).
set -eu
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
frames=${TOLVAN_RETURN_FRAMES:-30}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
shoot() {
  TOLVAN_BENCH_PAGE="native-render-pictures/index.html?$1" TOLVAN_BENCH_FRAMES=$frames \
    "$here/page-bench.sh" "$here" "$build" --size 1280x720 --option nativeRender=YES --timeout 3600 \
    --screenshot "$2" >/dev/null
}
printf '%-8s %-6s %10s %10s %8s\n' drawings blur apart past_4pc most
for count in ${TOLVAN_RETURN_COUNTS:-24 48 60 200}; do
  for blur in 0 8; do
    shoot "strips=$count&cover&alpha=0.1&motion=still&blur=$blur" "$shots/still.png"
    shoot "strips=$count&cover&alpha=0.1&motion=return&blur=$blur" "$shots/return.png"
    printf '%-8s %-6s %s\n' "$count" "$blur" "$(python3 "$here/png-apart.py" "$shots/still.png" "$shots/return.png")"
  done
done
