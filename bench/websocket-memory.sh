#!/bin/sh
# What dropped binary messages cost the runner's memory, and when it comes back: a page
# (bench/websocket-flood/keep.html) keeps every 20 MiB message one socket hears back to back
# for 10 s, drops them all, three times, then closes the socket and goes on drawing for 20 s.
# The runner's resident memory is read every 0.5 s from /proc; for each way of keeping (the
# messages themselves, and copies of them made by the page, whose storage the engine made) it
# prints what the page kept each round, the resident memory at its highest, at the last drop
# and 2, 5, 10 and 20 s after it, and the whole series (MB every second). Run from the
# repository:
#   bench/websocket-memory.sh [BUILD_DIR [WAY...]]   (default build-release, the ways kept and copied)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
[ $# -gt 0 ] && shift
ways=${*:-kept copied}
. "$root/bench/websocket-servers.sh"

run_way() {
  way=$1
  copy=0
  [ "$way" = copied ] && copy=1
  start_server python3 "$root/tools/testing/websocket_flood.py" messages 0 20971520
  server=$port
  "$build/bin/tolvan-headless" --timeout 120 \
    "http://127.0.0.1:$pages/keep.html?port=$server&path=messages/0/20971520&keep=10000&rounds=3&idle=20000&copy=$copy" \
    >"$work/out" 2>/dev/null &
  runner=$!
  # The series is on the script's clock; the last drop is the first sample after the page
  # said it closed its socket (within the 0.5 s between samples).
  : >"$work/rss"
  began=$(date +%s%N)
  drop=""
  while kill -0 "$runner" 2>/dev/null && ! grep -q 'keep done' "$work/out"; do
    now=$((($(date +%s%N) - began) / 1000000))
    rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$runner/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$now $((rss / 1024))" >>"$work/rss"
    [ -z "$drop" ] && grep -q 'keep closed' "$work/out" && drop=$now
    sleep 0.5
  done
  kill "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  kill "${pids##* }" 2>/dev/null || true
  echo "$way: $(sed -n 's/^JS:[A-Z]*:keep round/round/p' "$work/out" | sed 's/ at [0-9]*//' | tr '\n' ';' | sed 's/;$//')"
  awk -v drop="${drop:-0}" '
    { t[n] = $1; m[n] = $2; ++n; if ($2 > peak) peak = $2 }
    END {
      printf "  peak_rss_mb %d", peak
      split("0 2000 5000 10000 20000", after, " ")
      for (a = 1; a <= 5; ++a) {
        best = -1
        for (i = 0; i < n; ++i) if (t[i] >= drop + after[a]) { best = m[i]; break }
        if (best < 0 && n) best = m[n - 1]
        printf " %s_mb %d", a == 1 ? "at_last_drop" : "after_" after[a] / 1000 "s", best
      }
      printf "\n  series_mb"
      next_t = 0
      for (i = 0; i < n; ++i) if (t[i] >= next_t) { printf " %d", m[i]; next_t += 1000 }
      printf "\n"
    }' "$work/rss"
}

for way in $ways; do
  run_way "$way"
done
