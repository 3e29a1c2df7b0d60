#!/bin/sh
# Makes golden.png and display-object-golden.png, the screenshots NativeRenderPageTest compares
# with: run once from the repository with a built runner (bench of record: build/, Debian's
# fonts), and whenever a scene in index.html or display-object.html changes on purpose.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python3 -m http.server 47202 --bind 127.0.0.1 --directory "$here" >/dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
sleep 2
"${1:-build}/bin/tolvan-headless" --size 96x96 --frames 5 --timeout 30 --option nativeRender=YES \
  --screenshot "$here/golden.png" http://127.0.0.1:47202/index.html
"${1:-build}/bin/tolvan-headless" --size 128x128 --frames 90 --timeout 30 --option nativeRender=YES \
  --screenshot "$here/display-object-golden.png" http://127.0.0.1:47202/display-object.html
