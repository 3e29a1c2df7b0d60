#include "runtime/graphics/text/FontFile.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <sys/stat.h>
#include <tuple>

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

using FileKey = std::tuple<std::string, int, bool>;

// The files open now; an entry whose file went is replaced when opened again.
std::map<FileKey, std::weak_ptr<FontFile>>& openFiles()
{
    static auto* files = new std::map<FileKey, std::weak_ptr<FontFile>>;
    return *files;
}

} // namespace

std::shared_ptr<FontFile> FontFile::open(const std::string& file, int index, bool embolden)
{
    const FileKey key {file, index, embolden};
    auto& files = openFiles();
    if (auto found = files.find(key); found != files.end()) {
        if (auto shared = found->second.lock())
            return shared;
        files.erase(found);
    }
    struct stat info {};
    if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !freeType())
        return nullptr;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(freeType(), file.c_str(), index, &ftFace) != 0)
        return nullptr;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    // Cairo keeps the FreeType face until its own font face dies.
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_COLOR | FT_LOAD_NO_HINTING);
    static const cairo_user_data_key_t ownerKey {};
    if (cairo_font_face_set_user_data(cairoFace, &ownerKey, ftFace, [](void* owned) {
            FT_Done_Face(static_cast<FT_Face>(owned));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(ftFace);
        hb_blob_destroy(blob);
        return nullptr;
    }
    if (embolden)
        cairo_ft_font_face_set_synthesize(cairoFace, CAIRO_FT_SYNTHESIZE_BOLD);

    std::shared_ptr<FontFile> opened(new FontFile());
    opened->hbFace_ = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    opened->cairoFace_ = cairoFace;
    opened->file_ = file;
    opened->index_ = index;
    opened->embolden_ = embolden;
    opened->hasColour_ = FT_HAS_COLOR(ftFace);
    opened->family_ = ftFace->family_name ? ftFace->family_name : "";
    files[key] = opened;
    return opened;
}

std::string FontFile::postScriptName(const std::string& path)
{
    FT_Face ftFace = nullptr;
    if (!freeType() || FT_New_Face(freeType(), path.c_str(), 0, &ftFace) != 0)
        return {};
    const char* postScript = FT_Get_Postscript_Name(ftFace);
    std::string name = postScript ? postScript : "";
    FT_Done_Face(ftFace);
    return name;
}

FontFile::~FontFile()
{
    if (hbFace_)
        hb_face_destroy(static_cast<hb_face_t*>(hbFace_));
    if (cairoFace_)
        cairo_font_face_destroy(static_cast<cairo_font_face_t*>(cairoFace_));
}

} // namespace tolvan
