#pragma once
// The texture a renderer made from a bitmap data's source. The renderer implements it over
// GL; the display list only keeps it on the bitmap data and drops it when the source changes.

namespace tolvan {

class BitmapTexture {
public:
    virtual ~BitmapTexture() = default;
    // False while the texture stands in for pixels that had not arrived when it was made (an
    // image still decoding): the bitmap data then drops it so the renderer makes it again.
    virtual bool complete() const { return true; }
};

} // namespace tolvan
