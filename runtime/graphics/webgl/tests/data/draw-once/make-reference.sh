#!/bin/sh
# Renders the draw-once pages with Debian's headless Chromium (software GL): index.html (the
# WebGL scene of ../webgl-page, drawn once) into reference.png, which offscreen.html must match
# too, and canvas2d.html into reference-2d.png. Run by hand when a page changes; the tests only
# read the PNGs.
cd "$(dirname "$0")"
shoot() {
  chromium --headless --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader \
    --force-device-scale-factor=1 --hide-scrollbars --window-size=64,64 \
    --screenshot="$PWD/$2" "file://$PWD/$1"
}
shoot index.html reference.png
shoot canvas2d.html reference-2d.png
