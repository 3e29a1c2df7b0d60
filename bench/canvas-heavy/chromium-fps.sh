#!/bin/sh
# Frames per second of the page in Debian's headless Chromium with software rendering: prints
# the page's "canvas-heavy fps=..." line. Run by hand for comparisons, never in tests.
cd "$(dirname "$0")"
timeout 30 chromium --headless --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader \
  --enable-logging=stderr --v=0 --window-size=800,600 "file://$PWD/index.html" 2>&1 | grep -m1 -o 'canvas-heavy fps=[0-9.]*'
