#pragma once
// Places rectangles on horizontal shelves of a fixed-size page and takes them back, so that a
// page holding many small pictures that are replaced every frame can be reused without ever
// moving what is already on it. A shelf holds one height class; freed spans of a shelf are
// merged and reused, and a shelf left empty may be cut down to any shorter class.

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvan {

class ShelfPacker {
public:
    struct Rect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    ShelfPacker(int32_t width, int32_t height);

    // A free rectangle of at least width x height (rounded up to whole steps), or none when
    // the page has no room for it or the size is not positive.
    std::optional<Rect> allocate(int32_t width, int32_t height);
    // Gives back a rectangle that allocate returned, exactly once.
    void release(const Rect& rect);
    // Rectangles handed out and not given back.
    int32_t live() const { return live_; }

    static constexpr int32_t kWidthStep = 16;
    static constexpr int32_t kHeightStep = 8;

private:
    struct Span {
        int32_t x;
        int32_t width;
    };
    struct Shelf {
        int32_t y;
        int32_t height;
        // Everything right of `end` is unused; `spans` are freed pieces left of it, by x.
        int32_t end = 0;
        std::vector<Span> spans;
        int32_t live = 0;
    };
    std::optional<Rect> takeFrom(Shelf& shelf, int32_t width);

    int32_t width_;
    int32_t height_;
    int32_t bottom_ = 0;
    int32_t live_ = 0;
    std::vector<Shelf> shelves_;
};

} // namespace tolvan
