#!/bin/sh
# Renders index.html once with Debian's headless Chromium (software GL) into reference.png.
# Run by hand when the scene changes; the tests only read the PNG. A page folder given as the
# argument is rendered instead of this one.
cd "${1:-$(dirname "$0")}"
chromium --headless --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader \
  --force-device-scale-factor=1 --hide-scrollbars --window-size=64,64 \
  --screenshot="$PWD/reference.png" "file://$PWD/index.html"
