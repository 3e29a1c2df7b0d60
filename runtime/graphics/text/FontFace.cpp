#include "runtime/graphics/text/FontFace.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cmath>
#include <sys/stat.h>

namespace tolvan {

namespace {

// One FreeType library for the process, made on first use and kept: faces may outlive any
// owner we could give it.
FT_Library freeType()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        FT_Init_FreeType(&made);
        return made;
    }();
    return library;
}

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

} // namespace

struct FontFace::Handles {
    hb_font_t* hbFont = nullptr;
    cairo_font_face_t* cairoFace = nullptr;

    ~Handles()
    {
        if (hbFont)
            hb_font_destroy(hbFont);
        if (cairoFace)
            cairo_font_face_destroy(cairoFace);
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
    Located located;
    std::string family;
    if (isFile || !locateByPostScriptName(name, located, family)) {
        located = locateByFamily(isFile ? std::string() : name, bold);
    } else if (bold && located.weight < FC_WEIGHT_DEMIBOLD && !family.empty()) {
        // Bold of a named face is its family's bold face when the family has one.
        Located boldFace = locateByFamily(family, true);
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
    if (!isRegularFile(file) || !freeType())
        return nullptr;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(freeType(), file.c_str(), index, &ftFace) != 0)
        return nullptr;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    hb_face_t* hbFace = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    hb_font_t* hbFont = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    // 1024 units a pixel, as the layout reads them.
    const int scale = int(std::lround(double(size) * 1024.0));
    hb_font_set_scale(hbFont, scale, scale);

    std::shared_ptr<FontFace> face(new FontFace());
    face->handles_->hbFont = hbFont;
    // Cairo keeps the FreeType face until its own font face dies.
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_COLOR | FT_LOAD_NO_HINTING);
    static const cairo_user_data_key_t ownerKey {};
    if (cairo_font_face_set_user_data(cairoFace, &ownerKey, ftFace, [](void* owned) {
            FT_Done_Face(static_cast<FT_Face>(owned));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(ftFace);
        return nullptr;
    }
    if (embolden)
        cairo_ft_font_face_set_synthesize(cairoFace, CAIRO_FT_SYNTHESIZE_BOLD);
    face->handles_->cairoFace = cairoFace;

    hb_font_extents_t extents {};
    hb_font_get_h_extents(hbFont, &extents);
    face->size_ = size;
    face->strokeWidth_ = strokeWidth;
    face->ascent_ = float(extents.ascender) / 1024.0f;
    face->descent_ = float(-extents.descender) / 1024.0f;
    face->bold_ = bold;
    face->italic_ = italic;
    face->embolden_ = embolden;
    face->file_ = file;
    face->index_ = index;
    face->family_ = ftFace->family_name ? ftFace->family_name : "";
    return face;
}

std::string FontFace::fontNameOfFile(const std::string& path)
{
    if (!isRegularFile(path) || !freeType())
        return {};
    FT_Face ftFace = nullptr;
    if (FT_New_Face(freeType(), path.c_str(), 0, &ftFace) != 0)
        return {};
    const char* postScript = FT_Get_Postscript_Name(ftFace);
    std::string name = postScript ? postScript : "";
    FT_Done_Face(ftFace);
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
void* FontFace::cairoFontFace() const { return handles_->cairoFace; }

} // namespace tolvan
