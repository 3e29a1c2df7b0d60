#!/bin/sh
# The frames that take longest, each scene against its control (bench/native-render-pictures):
# one drawing over the stage turning ("turn"), scaled in and out ("scale"), moving and drawn
# anew every 10 frames ("redraw"), and 200 drawings reaching into the stage shrinking
# ("shrink"). One line a scene: the runner's median and p95 frame time (main-thread CPU), the
# median and p95 of the page's own frame times (nrUpdate and nrRender, wall time, which also
# holds what the main thread waits for the GL driver's threads) and how many of those took
# more than 250 ms. Run from the repository under a display, for example:
#   xvfb-run -a -s "-screen 0 1280x800x24" bench/native-render-frames.sh build-release
# TOLVAN_FRAMES_SCENES chooses fewer (default "turn scale redraw shrink"); TOLVAN_BENCH_FRAMES
# the frames a run (default 120).
set -eu
build=${1:-build-release}
export TOLVAN_BENCH_FRAMES=${TOLVAN_BENCH_FRAMES:-120}
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%-7s %-8s %10s %10s %12s %12s %8s\n' scene kind median_ms p95_ms wall_median wall_p95 past_250
for scene in ${TOLVAN_FRAMES_SCENES:-turn scale redraw shrink}; do
  for kind in large control; do
    case $scene in
      turn) query="strips=1&cover&motion=turn" ;;
      scale) query="strips=1&cover&motion=scale" ;;
      redraw) query="strips=1&cover&motion=move&step=2&every=10" ;;
      *) query="strips=200&motion=shrink" ;;
    esac
    [ "$kind" = control ] && query="$query&control"
    TOLVAN_BENCH_PAGE="native-render-pictures/index.html?$query" TOLVAN_BENCH_LINES='INFO:frame=' \
      "$here/page-bench.sh" "$here" "$build" --size 1280x720 --option nativeRender=YES --timeout 3600 >"$out"
    set -- $(sed -n 's/.*median_cpu_ms \([0-9.]*\) p95_cpu_ms \([0-9.]*\).*/\1 \2/p' "$out") - -
    median=$1 p95=$2
    # The page's frames after its first, which pictures everything that shows for the first time.
    wall=$(tr ' ' '\n' <"$out" | sed -n 's/^render_ms=//p' | tail -n +2 | sort -n | awk '
      { t[NR] = $1; if ($1 > 250) past++ }
      END { if (NR == 0) { print "- - -"; exit }
            printf "%s %s %d\n", t[int((NR + 1) / 2)], t[int(NR * 0.95 + 0.999)], past }')
    printf '%-7s %-8s %10s %10s %12s %12s %8s\n' "$scene" "$kind" "$median" "$p95" $wall
  done
done
