#!/bin/sh
# Renders each scene once with Debian's headless Chromium into <scene>.png. Run by hand when a
# scene changes; the tests only read the PNGs.
cd "$(dirname "$0")"
for scene in fills strokes arcs-curves gradients clips transforms alpha draw-canvas circles-boxes \
    clear-in-clip put-image-data line-widths draw-image-edges self-draw text-whitespace; do
  chromium --headless --no-sandbox --disable-gpu --force-device-scale-factor=1 --hide-scrollbars \
    --window-size=64,64 --virtual-time-budget=2000 \
    --screenshot="$PWD/$scene.png" "file://$PWD/index.html?$scene"
done
