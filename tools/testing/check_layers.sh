#!/usr/bin/env bash
# The library layers: every include of a library's own sources names its own folder or a
# folder below it. Prints each include that reaches upward and fails when there is one.
# Tests are left out: they may use whatever stands above what they test.
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"
failed=0
rule() { # folder, the include prefixes it may use (extended regex)
  local hits
  hits=$(find "$1" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -exec grep -Hn '#include "' {} + | grep -vE "#include \"($2)")
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
    failed=1
  fi
}
io='platform/|base/|runtime/core/|runtime/io/[A-Za-z]+\.h'
rule platform 'platform/'
rule platform/gtk 'platform/'
rule platform/nodisplay 'platform/'
rule base 'platform/|base/'
rule runtime/core 'platform/|base/|runtime/core/'
rule runtime/io "$io"
rule runtime/io/fs "$io|runtime/io/fs/"
rule runtime/io/indexeddb "$io|runtime/io/indexeddb/"
rule runtime/io/websocket "$io|runtime/io/websocket/"
rule runtime/dom "$io|runtime/dom/"
rule runtime/graphics/gl 'platform/|base/|runtime/core/|runtime/graphics/gl/'
rule runtime/graphics/image "$io|runtime/graphics/(gl|image)/"
rule runtime/graphics/webgl "$io|runtime/graphics/(gl|image|webgl)/"
rule runtime/graphics/vector "$io|runtime/graphics/(gl|image|text|vector)/"
rule runtime/graphics/text 'platform/|base/|runtime/graphics/text/'
rule runtime/graphics/canvas2d "$io|runtime/graphics/(gl|image|vector|text|canvas2d)/"
rule runtime/graphics/overlay 'platform/|base/|runtime/core/|runtime/graphics/(gl|text|overlay)/'
rule runtime/graphics/glbatch "$io|runtime/graphics/(gl|image|webgl|canvas2d|glbatch)/"
rule runtime/audio "$io|runtime/audio/"
rule runtime/video "$io|runtime/graphics/(gl|overlay)/|runtime/audio/|runtime/video/"
rule runtime/graphics/displaylist 'platform/|base/|runtime/graphics/displaylist/'
rule runtime/graphics/displaylist/render 'platform/|base/|runtime/core/|runtime/graphics/(gl|text|displaylist)/'
rule runtime/graphics/nativerender "$io|runtime/graphics/(gl|image|text|overlay|displaylist|nativerender)/"
rule runtime/stats 'platform/|base/|runtime/stats/'
rule channel 'platform/|base/|channel/'
rule channel/gtk 'platform/|base/|channel/'
rule channel/nodisplay 'platform/|base/|channel/'
rule channel/launcher 'platform/|base/|channel/|runtime/bootstrap/'
rule channel/sdkadapter 'platform/|base/|channel/|platformsdk/(core|ui)/'
rule platformsdk/core 'platform/|base/|platformsdk/core/'
rule platformsdk/ui 'platform/|base/|platformsdk/(core|ui)/'
rule platformsdk/usercentre 'platform/|base/|platformsdk/(core|ui|checkout|welfare|community|usercentre)/'
rule platformsdk/checkout 'platform/|base/|platformsdk/(core|ui|checkout)/'
rule platformsdk/community 'platform/|base/|platformsdk/(core|ui|community)/'
rule platformsdk/welfare 'platform/|base/|platformsdk/(core|ui|welfare)/'
exit $failed
