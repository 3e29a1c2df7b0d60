#!/usr/bin/env bash
# Remakes the README's pictures with the project's own tools:
#   docs/demo.png       the demo game at 1280x720 in the headless runner, logged in through
#                       the stand-in channel adapter (--channel) against the stand-in channel API
#   docs/sdk-login.png  the SDK's login window on its account form, from bin/sdk-gallery
# usage: docs/make-screenshots.sh [BUILD_DIR]   (default build-release/, as scripts/run builds it;
# sdk-gallery comes from TOLVAN_OPTIMIZED=1 scripts/build --target sdk-gallery)
# Without a display, sdk-gallery runs under xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server on a free port and sets `port` to the port it reports ("listening on <port>").
# Not run in a command substitution: the server must stay in `servers` for the clean-up.
start_server() {
  local log=$work/$(basename "$(dirname "$1")")-$(basename "$1").log
  python3 "$root/$1" --port 0 >"$log" &
  servers+=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on \([0-9]*\).*/\1/p' "$log" | head -1)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "make-screenshots: $1 did not start" >&2
  return 1
}

start_server demo/server.py
demo_port=$port
start_server tools/channelserver/server.py
channel_port=$port

# The runner's own home, so that no best score of an earlier run shows.
TOLVAN_HOME=$work/home TOLVAN_ALLOW_PLAIN_HTTP=1 \
  TOLVAN_CHANNEL_API_BASE_URL="http://127.0.0.1:$channel_port/" \
  TOLVAN_CONNECTIVITY_CHECK_URL="http://127.0.0.1:$channel_port/generate_204" \
  "$build/bin/tolvan-headless" --channel --size 1280x720 --frames 90 --timeout 60 \
  --screenshot "$root/docs/demo.png" "http://127.0.0.1:$demo_port/index.html" >/dev/null 2>&1

gallery=("$build/bin/sdk-gallery" "$work/gallery")
[ -n "${DISPLAY:-}" ] || gallery=(xvfb-run -a -s "-screen 0 1280x800x24" "${gallery[@]}")
mkdir -p "$work/gallery"
# Only the login window's picture is needed: another screen's failure does not stop it.
"${gallery[@]}" >"$work/gallery.log" 2>&1 || true
[ -f "$work/gallery/login-password.png" ] || { tail -20 "$work/gallery.log" >&2; exit 1; }
cp "$work/gallery/login-password.png" "$root/docs/sdk-login.png"
echo "wrote docs/demo.png docs/sdk-login.png"
