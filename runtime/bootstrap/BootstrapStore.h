#pragma once
// The embedded bootstrap: one zlib stream, packed at build time, that inflates to three
// UTF-8 scripts each followed by a NUL byte: TXMLParser.js (DOMParser), WAGame.js (the
// mini-game layer) and WebGame.js (the browser layer).

#include <string>

#include <cstddef>

namespace tolvan {

extern const unsigned char kBootstrapStore[];
extern const size_t kBootstrapStoredSize;
extern const size_t kBootstrapInflatedSize;
extern const size_t kXmlParserOffset;
extern const size_t kXmlParserLength;
extern const size_t kWAGameOffset;
extern const size_t kWAGameLength;
extern const size_t kWebGameOffset;
extern const size_t kWebGameLength;

// Inflates `stored` into `out`, which ends up exactly `inflatedSize` bytes long. False,
// with `out` emptied and the failure logged, unless the stream inflates to exactly that
// size with a NUL after each of the three scripts: a damaged store must never run.
bool inflateJsBootstrap(std::string& out, const unsigned char* stored, size_t storedSize, size_t inflatedSize);
// The program's own store.
bool inflateJsBootstrap(std::string& out);

} // namespace tolvan
