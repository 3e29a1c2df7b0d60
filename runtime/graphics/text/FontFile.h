#pragma once
// One face of one font file, opened once for every size it is drawn at: the FreeType face,
// the Cairo font face over it (Cairo scales it per size) and the HarfBuzz face (its tables).
// A FontFace of a size adds only a HarfBuzz font, so text under a changing scale makes no new
// file handles. Shared while any face holds it. Main thread only. The library headers stay in
// the .cpp.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class FontFile {
public:
    // The open face `index` of `file`, emboldened by Cairo when `embolden`; the one already
    // open when a face holds it. Null when the file cannot be read as a font.
    static std::shared_ptr<FontFile> open(const std::string& file, int index, bool embolden);

    // The PostScript name of face 0 of a font file; empty when it is no font.
    static std::string postScriptName(const std::string& path);

    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::string& file() const { return file_; }
    int index() const { return index_; }
    bool emboldened() const { return embolden_; }
    const std::string& family() const { return family_; }
    // Whether the face draws glyphs in colours of its own (an emoji face).
    bool hasColour() const { return hasColour_; }

    // Library handles: the HarfBuzz face and the Cairo font face.
    void* harfBuzzFace() const { return hbFace_; }
    void* cairoFontFace() const { return cairoFace_; }

private:
    FontFile() = default;

    std::string file_;
    int index_ = 0;
    bool embolden_ = false;
    bool hasColour_ = false;
    std::string family_;
    void* hbFace_ = nullptr;
    void* cairoFace_ = nullptr;
};

} // namespace tolvan
