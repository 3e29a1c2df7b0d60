#!/bin/sh
# A bench page in the headless runner: serves the folder on a free port of 127.0.0.1 and runs
# its index.html with --bench (frames back to back) at 800x600; prints the runner's bench line
# and the page's own "fps=" line when it has one. TOLVAN_BENCH_PAGE names another page of the
# folder or adds a query (default index.html); TOLVAN_BENCH_LINES says which of the page's lines
# to print instead of its "fps=" line (a grep -E pattern). Run from the repository:
#   bench/page-bench.sh FOLDER [BUILD_DIR [RUNNER_ARGS...]]   (default build-release)
# for example bench/page-bench.sh bench/webgl-quads, bench/page-bench.sh demo/www build-release --size 1280x720
set -eu
folder=$(cd "${1:?usage: page-bench.sh FOLDER [BUILD_DIR [RUNNER_ARGS...]]}" && pwd)
build=${2:-build-release}
[ $# -ge 2 ] && shift 2 || shift $#
ports=$(mktemp)
python3 -u -c '
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()' "$folder" >"$ports" &
server=$!
trap 'kill $server; rm -f "$ports"' EXIT
while [ ! -s "$ports" ]; do sleep 0.1; done
"$build/bin/tolvan-headless" --bench --size 800x600 --frames "${TOLVAN_BENCH_FRAMES:-600}" --timeout 120 "$@" \
  "http://127.0.0.1:$(head -1 "$ports")/${TOLVAN_BENCH_PAGE:-index.html}" 2>/dev/null | grep -E "^bench |${TOLVAN_BENCH_LINES:-fps=}" | tr '\n' ' '
echo
