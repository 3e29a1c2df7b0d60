#pragma once
// The font state of one 2D canvas: the font chosen by path or name, and measurement and line
// cutting with it. A path becomes a font file only through the resolver the canvas gives,
// which answers files of the game's roots and nothing else.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class FontFace;

class TextRenderer {
public:
    // Answers the local file of a script path, or empty text when it names none.
    using FileResolver = std::function<std::string(const std::string&)>;

    explicit TextRenderer(FileResolver resolver = {});

    void setFontPath(const std::string& text);
    const std::string& fontName() const { return fontName_; }
    bool fontIsFile() const { return fontIsFile_; }

    float measureText(const std::string& text, bool bold, bool italic, float size) const;
    int64_t cutText(const std::string& text, bool bold, bool italic, float width, float size) const;
    // The face text is drawn with: size and outline enlarged by the canvas scale.
    std::shared_ptr<FontFace> face(float size, float strokeWidth, bool bold, bool italic) const;

private:
    FileResolver resolver_;
    std::string requestedPath_;
    std::string fontName_;
    bool fontIsFile_ = false;
};

} // namespace tolvan
