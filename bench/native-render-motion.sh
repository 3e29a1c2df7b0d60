#!/bin/sh
# Large vector drawings that stand, move, grow, shrink or come into view one by one, or move 2
# pixels a frame under an 8x8 blur ("blur"), each scene against its control
# (bench/native-render-pictures "?strips=N"): one line a scene with the runner's median and p95
# frame time (main-thread CPU), the page's first frame (its nrRender, with the pictures made;
# the runner counts frames from a later one), the mean and the slowest of the next 20 (wall
# time, which also holds what the GL driver's own threads take), and the run's peak memory.
# Run from the repository under a display, for example:
#   xvfb-run -a -s "-screen 0 1280x800x24" bench/native-render-motion.sh build-release
# TOLVAN_MOTION_COUNTS and TOLVAN_MOTION_SCENES choose fewer (default "60 200" and
# "still move grow shrink enter blur"); TOLVAN_BENCH_FRAMES the frames a run (default 30).
set -eu
build=${1:-build-release}
export TOLVAN_BENCH_FRAMES=${TOLVAN_BENCH_FRAMES:-30}
here=$(dirname "$0")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%-7s %-6s %-8s %10s %10s %9s %9s %7s %12s\n' drawings scene kind median_ms p95_ms first_ms mean_ms max_ms \
  peak_rss_mb
for count in ${TOLVAN_MOTION_COUNTS:-60 200}; do
  for scene in ${TOLVAN_MOTION_SCENES:-still move grow shrink enter blur}; do
    for kind in large control; do
      case $scene in
        blur) query="strips=$count&motion=move&step=2&blur=8" ;;
        *) query="strips=$count&motion=$scene" ;;
      esac
      [ "$kind" = control ] && query="$query&control"
      # A blurred frame can take seconds on a software GL driver.
      TOLVAN_BENCH_PAGE="native-render-pictures/index.html?$query" /usr/bin/time -f 'peak_rss_kb=%M' -o "$log" \
        "$here/page-bench.sh" "$here" "$build" --size 1280x720 --option nativeRender=YES --timeout 3600 >"$log.out"
      set -- $(sed -n 's/.*median_cpu_ms \([0-9.]*\) p95_cpu_ms \([0-9.]*\).*/\1 \2/p' "$log.out") - -
      median=$1 p95=$2
      set -- $(sed -n 's/.*first_render_ms=\([0-9]*\) render_ms=\([0-9.]*\) max_render_ms=\([0-9]*\).*/\1 \2 \3/p' \
        "$log.out") - - -
      rss=$(sed -n 's/^peak_rss_kb=//p' "$log")
      printf '%-8s %-6s %-8s %10s %10s %9s %9s %7s %12s\n' "$count" "$scene" "$kind" "$median" "$p95" "$1" "$2" "$3" \
        "$(( ${rss:-0} / 1024 ))"
      rm -f "$log.out"
    done
  done
done
