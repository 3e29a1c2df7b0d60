# Sourced by the WebSocket bench scripts (bench/websocket-flood.sh, bench/websocket-sockets.sh):
# a work folder, the servers they start, both gone when the script ends, and the page server
# of bench/websocket-flood, whose port is `pages`. Needs `root` set to the repository.
work=$(mktemp -d)
pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

# Starts a server that prints "listening on <port>" and sets `port` (not in a subshell, so
# that the trap knows the server).
start_server() {
  out="$work/server.$(date +%s%N)"
  "$@" >"$out" 2>&1 &
  pids="$pids $!"
  while ! grep -q '^listening on ' "$out" 2>/dev/null; do sleep 0.1; done
  port=$(sed -n 's/^listening on //p' "$out")
}

start_server python3 "$root/tools/testing/page_server.py" "$root/bench/websocket-flood"
pages=$port
