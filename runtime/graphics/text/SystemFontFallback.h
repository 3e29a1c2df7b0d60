#pragma once
// Finds a font for a code point the face lacks, through fontconfig's sorted list for the
// face's family, and remembers it: fonts found once are tried first for later code points of
// the same size and style, and their files for other sizes. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class FontFace;

class SystemFontFallback {
public:
    static SystemFontFallback& shared();

    // A face of the same size and style that covers the code point; null when none does.
    std::shared_ptr<FontFace> faceFor(uint32_t codePoint, const FontFace& face);
    void clear();
    size_t cachedFaceCount() const { return faces_.size(); }

private:
    SystemFontFallback() = default;
    std::shared_ptr<FontFace> remember(std::shared_ptr<FontFace> face);

    std::vector<std::shared_ptr<FontFace>> faces_;
    struct FallbackFile {
        std::string file;
        int index = 0;
    };
    std::vector<FallbackFile> files_;
};

} // namespace tolvan
