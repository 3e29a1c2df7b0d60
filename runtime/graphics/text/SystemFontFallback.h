#pragma once
// Finds a font for a code point the face lacks (or an emoji it draws without colour), through fontconfig's sorted list for the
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

    // Fallback faces kept for reuse; older ones go (a draw holding one keeps it).
    static constexpr size_t kMaxFaces = 32;

    // A face of the same size and style that covers the code point; null when none does.
    // `colour` asks for a face with glyphs of their own colours (emoji) first.
    std::shared_ptr<FontFace> faceFor(uint32_t codePoint, const FontFace& face, bool colour = false);
    // Code points that show as emoji by default, which take a colour face whatever the family.
    static bool isEmoji(uint32_t codePoint);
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
