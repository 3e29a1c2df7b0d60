#include "runtime/graphics/text/SystemFontFallback.h"

#include "runtime/graphics/text/FontFace.h"

#include <fontconfig/fontconfig.h>

namespace tolvan {

SystemFontFallback& SystemFontFallback::shared()
{
    static SystemFontFallback fallback;
    return fallback;
}

bool SystemFontFallback::isEmoji(uint32_t codePoint)
{
    // The pictographic blocks, whose code points default to emoji presentation (the
    // enclosed alphanumerics and the like before them stay text).
    return (codePoint >= 0x1F300 && codePoint <= 0x1F64F) || (codePoint >= 0x1F680 && codePoint <= 0x1F6FF) ||
           (codePoint >= 0x1F900 && codePoint <= 0x1FAFF);
}

std::shared_ptr<FontFace> SystemFontFallback::remember(std::shared_ptr<FontFace> face)
{
    faces_.insert(faces_.begin(), face);
    if (faces_.size() > kMaxFaces)
        faces_.pop_back();
    for (const FallbackFile& known : files_) {
        if (known.file == face->file() && known.index == face->index())
            return face;
    }
    files_.push_back({face->file(), face->index()});
    return face;
}

std::shared_ptr<FontFace> SystemFontFallback::faceFor(uint32_t codePoint, const FontFace& face, bool colour)
{
    const float size = face.size();
    const float strokeWidth = face.strokeWidth();
    const bool bold = face.bold();
    const bool italic = face.italic();
    // 1. A fallback face of this size and style found before.
    for (const auto& known : faces_) {
        if (known->size() == size && known->strokeWidth() == strokeWidth && known->bold() == bold
            && known->italic() == italic && (!colour || known->hasColour()) && known->covers(codePoint))
            return known;
    }
    // 2. A file that covered a code point before, at this size.
    for (const FallbackFile& known : files_) {
        auto candidate = FontFace::open(known.file, known.index, size, strokeWidth, bold, italic, bold);
        if (candidate && (!colour || candidate->hasColour()) && candidate->covers(codePoint))
            return remember(std::move(candidate));
    }
    // 3. fontconfig's list for the face's family, best first.
    FcPattern* pattern = FcPatternCreate();
    // Pictographs take the colour emoji face before any plain face that also draws them.
    if (colour || (codePoint >= 0x1F000 && codePoint <= 0x1FAFF))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family().c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    std::shared_ptr<FontFace> found;
    for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, codePoint))
            continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        auto candidate = FontFace::open(reinterpret_cast<const char*>(file), index, size, strokeWidth, bold, italic,
                                        bold && weight < FC_WEIGHT_DEMIBOLD);
        if (candidate && (!colour || candidate->hasColour()) && candidate->covers(codePoint))
            found = std::move(candidate);
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    return found ? remember(std::move(found)) : nullptr;
}

void SystemFontFallback::clear()
{
    faces_.clear();
    files_.clear();
}

} // namespace tolvan
