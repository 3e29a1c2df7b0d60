#pragma once
// One loaded font at one size and style: a HarfBuzz font for glyphs and advances over the
// file's face (FontFile, shared by every size), and the metrics the canvas places text with. Italic is a 10 degree
// shear; bold is the family's bold face, or the regular one emboldened when the family has
// none. The library headers stay in the .cpp.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class FontFile;

class FontFace {
public:
    // Finds the face for a font name through fontconfig (a PostScript name first, then a
    // family), or opens `name` as a font file when `isFile`. Never null: an unknown name gets
    // fontconfig's best match, and an unreadable file the default sans face.
    static std::shared_ptr<FontFace> load(const std::string& name, bool isFile, float size, float strokeWidth,
                                          bool bold, bool italic);
    // The face of face `index` of a font file, for fallback; null when it cannot be opened.
    static std::shared_ptr<FontFace> open(const std::string& file, int index, float size, float strokeWidth,
                                          bool bold, bool italic, bool embolden);
    // The PostScript name of a font file, and the file registered with fontconfig so that the
    // name finds it later; empty when the file is missing or no font.
    static std::string fontNameOfFile(const std::string& path);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    float size() const { return size_; }
    float strokeWidth() const { return strokeWidth_; }
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    float lineHeight() const { return ascent_ + descent_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    bool emboldened() const { return embolden_; }
    const std::string& file() const;
    int index() const;
    const std::string& family() const;
    // Whether its glyphs have colours of their own (an emoji face).
    bool hasColour() const;

    bool covers(uint32_t codePoint) const;

    // Library handles for the layout and the rasterizer (HarfBuzz font, Cairo font face).
    void* harfBuzzFont() const;
    void* cairoFontFace() const;

private:
    struct Handles;
    FontFace();

    float size_ = 0;
    float strokeWidth_ = 0;
    float ascent_ = 0;
    float descent_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool embolden_ = false;
    std::shared_ptr<FontFile> file_; // shared by every size of the file's face
    std::unique_ptr<Handles> handles_;
};

} // namespace tolvan
