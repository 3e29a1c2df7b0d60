#!/bin/sh
# Frames per second of a plain GL floor benchmark (a Google Benchmark program with an "fps"
# rate counter), run for three seconds: prints the number alone, nothing when it gave none.
#   bench/floor-fps.sh BUILD_DIR/bin/PROGRAM
set -eu
# The counter follows "fps=" in Google Benchmark's console line, as "123.4/s" or "1.2k/s".
"${1:?usage: floor-fps.sh PROGRAM}" --benchmark_min_time=3 2>/dev/null | sed -n 's/.*fps=\([0-9.k]*\)\/s.*/\1/p' |
  awk '/k$/ { sub(/k$/, ""); $0 = $0 * 1000 } { print }'
