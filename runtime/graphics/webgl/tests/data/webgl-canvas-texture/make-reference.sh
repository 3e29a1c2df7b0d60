#!/bin/sh
# Renders index.html once with Debian's headless Chromium into reference.png, as the WebGL
# page's script does for its page. Run by hand when the scene changes.
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../webgl-page/make-reference.sh" "$here"
