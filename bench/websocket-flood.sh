#!/bin/sh
# A page in the headless runner under a hostile WebSocket server (tools/testing/websocket_flood.py),
# beside a quiet run (an open socket over which nothing comes), for three floods: 2,000,000 empty pings from a server that never reads, 128 MiB of 16-byte
# messages, and a server that never reads while the page sends 1 MiB each frame. For each it
# prints the runner's peak resident memory (/usr/bin/time -v), what the page heard and when,
# the frames the runner counted, the page's frame rate over the whole run (its animation frames
# by the time of its last "frames" line) and the longest time between two of its frames. The
# runner paces frames at the display's rate. Run from the repository:
#   bench/websocket-flood.sh [BUILD_DIR [FRAMES [TIMEOUT_SECONDS]]]   (default build-release 600 40)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
frames=${2:-600}
timeout=${3:-40}
. "$root/bench/websocket-servers.sh"

run_flood() {
  label=$1 query=$2
  shift 2
  start_server python3 "$root/tools/testing/websocket_flood.py" "$@"
  flood=$port
  /usr/bin/time -v -o "$work/time" "$build/bin/tolvan-headless" --frames "$frames" --timeout "$timeout" \
    "http://127.0.0.1:$pages/index.html?port=$flood$query" 2>/dev/null | sed 's/^JS:[A-Z]*://' >"$work/out" || true
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time")
  counted=$(sed -n 's/^error: timed out after \([0-9]*\) frames/\1/p' "$work/out")
  fps=$(grep '^frames [0-9]* at' "$work/out" | awk '{ m = $2; u = $4; gap = $9 }
    END { if (u > 0) printf "%.1f longest_frame_gap_ms %s", m * 1000 / u, gap; else print "-" }')
  echo "$label: peak_rss_mb $((peak / 1024)) wall $wall runner_frames ${counted:-$frames}$( [ -n "$counted" ] && echo ' (timed out)') page_fps $fps"
  grep -E '^(open|done|error|close) ' "$work/out" | sed 's/^/  /'
  grep '^frames [0-9]* at' "$work/out" | tail -1 | sed 's/^/  last: /'
  # The flood server goes with its run.
  kill "${pids##* }" 2>/dev/null || true
}

run_flood "quiet (an open socket, nothing sent)" "" sink
run_flood "ping flood (2,000,000 pings)" "" pings 2000000
run_flood "message flood (128 MiB of 16-byte messages)" "" messages 134217728 16
run_flood "send sink (1 MiB a frame)" "&send=1048576" sink
