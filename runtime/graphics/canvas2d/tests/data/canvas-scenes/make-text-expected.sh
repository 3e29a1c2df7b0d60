#!/bin/sh
# Records headless Chromium's text measurements of text.html into text-chromium.json. Run by
# hand when text.js changes; the tests only read the JSON.
cd "$(dirname "$0")"
chromium --headless --no-sandbox --disable-gpu --dump-dom "file://$PWD/text.html" 2>/dev/null |
  python3 -c 'import sys, re, html, json; text = re.search(r"<pre id=\"out\">(.*?)</pre>", sys.stdin.read(), re.S).group(1); json.dump(json.loads(html.unescape(text)), sys.stdout, indent=1); print()' \
  > text-chromium.json
