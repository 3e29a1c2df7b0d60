#include "runtime/graphics/text/FontFace.h"

#include "runtime/graphics/text/FontFile.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace tolvan {

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A fontconfig pattern, destroyed with its owner.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

struct Located {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
};

bool readLocation(FcPattern* pattern, Located& out)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file)
        return false;
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    out.index = FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    int weight = FC_WEIGHT_REGULAR;
    out.weight = FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) == FcResultMatch ? weight : FC_WEIGHT_REGULAR;
    return true;
}

// A font whose PostScript name is `name` (the name gameLoadFont hands out). fontconfig
// compares such names loosely, so the answer is checked exactly.
bool locateByPostScriptName(const std::string& name, Located& out, std::string& family)
{
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_POSTSCRIPT_NAME, FC_FAMILY, nullptr);
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects));
    FcObjectSetDestroy(objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* postScript = nullptr;
        FcChar8* familyName = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &postScript) != FcResultMatch
            || name != reinterpret_cast<const char*>(postScript) || !readLocation(set->fonts[i], out))
            continue;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &familyName) == FcResultMatch)
            family = reinterpret_cast<const char*>(familyName);
        return true;
    }
    return false;
}

Located locateByFamily(const std::string& name, bool bold)
{
    Pattern pattern(FcPatternCreate());
    if (!name.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    Located located;
    if (match)
        readLocation(match.get(), located);
    return located;
}

// The generic families as browsers on Linux resolve them, so that a layout made against a
// browser fits: sans-serif as Arial and serif as Times New Roman (fontconfig's aliases then
// give the metric-compatible faces installed); monospace and the rest as fontconfig says.
std::string browserFamily(const std::string& name)
{
    std::string lower;
    for (char c : name)
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "sans-serif")
        return "Arial";
    if (lower == "serif")
        return "Times New Roman";
    return name;
}

} // namespace

struct FontFace::Handles {
    hb_font_t* hbFont = nullptr;

    ~Handles()
    {
        if (hbFont)
            hb_font_destroy(hbFont);
    }
};

FontFace::FontFace() : handles_(std::make_unique<Handles>()) {}
FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::load(const std::string& name, bool isFile, float size, float strokeWidth,
                                         bool bold, bool italic)
{
    if (isFile && isRegularFile(name)) {
        if (auto face = open(name, 0, size, strokeWidth, bold, italic, bold))
            return face;
    }
    const std::string family = isFile ? std::string() : browserFamily(name);
    Located located;
    std::string foundFamily;
    if (isFile || !locateByPostScriptName(family, located, foundFamily)) {
        located = locateByFamily(family, bold);
    } else if (bold && located.weight < FC_WEIGHT_DEMIBOLD && !foundFamily.empty()) {
        // Bold of a named face is its family's bold face when the family has one.
        Located boldFace = locateByFamily(foundFamily, true);
        if (boldFace.weight >= FC_WEIGHT_DEMIBOLD)
            located = boldFace;
    }
    const bool embolden = bold && located.weight < FC_WEIGHT_DEMIBOLD;
    if (auto face = open(located.file, located.index, size, strokeWidth, bold, italic, embolden))
        return face;
    // fontconfig answered a file FreeType cannot read: the default face still draws.
    located = locateByFamily(std::string(), bold);
    return open(located.file, located.index, size, strokeWidth, bold, italic, bold);
}

std::shared_ptr<FontFace> FontFace::open(const std::string& file, int index, float size, float strokeWidth,
                                         bool bold, bool italic, bool embolden)
{
    std::shared_ptr<FontFile> opened = FontFile::open(file, index, embolden);
    if (!opened)
        return nullptr;
    hb_font_t* hbFont = hb_font_create(static_cast<hb_face_t*>(opened->harfBuzzFace()));
    // 1024 units a pixel, as the layout reads them. A size beyond what the units can hold is
    // held at their limit; the rasterizer never draws more than can show.
    const double units = std::min(double(size) * 1024.0, double(1 << 30));
    const int scale = std::isfinite(units) && units > 0 ? int(std::lround(units)) : 0;
    hb_font_set_scale(hbFont, scale, scale);

    std::shared_ptr<FontFace> face(new FontFace());
    face->handles_->hbFont = hbFont;
    face->file_ = std::move(opened);
    hb_font_extents_t extents {};
    hb_font_get_h_extents(hbFont, &extents);
    face->size_ = size;
    face->strokeWidth_ = strokeWidth;
    face->ascent_ = float(extents.ascender) / 1024.0f;
    face->descent_ = float(-extents.descender) / 1024.0f;
    face->bold_ = bold;
    face->italic_ = italic;
    face->embolden_ = embolden;
    return face;
}

std::string FontFace::fontNameOfFile(const std::string& path)
{
    if (!isRegularFile(path))
        return {};
    std::string name = FontFile::postScriptName(path);
    if (!name.empty())
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
    return name;
}

bool FontFace::covers(uint32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(handles_->hbFont, codePoint, &glyph) && glyph != 0;
}

void* FontFace::harfBuzzFont() const { return handles_->hbFont; }
void* FontFace::cairoFontFace() const { return file_->cairoFontFace(); }
const std::string& FontFace::file() const { return file_->file(); }
int FontFace::index() const { return file_->index(); }
const std::string& FontFace::family() const { return file_->family(); }
bool FontFace::hasColour() const { return file_->hasColour(); }

} // namespace tolvan
