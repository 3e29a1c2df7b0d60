#include "runtime/graphics/displaylist/render/ShelfPacker.h"

#include <algorithm>
#include <cstddef>

namespace tolvan {

namespace {

int32_t roundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }

} // namespace

ShelfPacker::ShelfPacker(int32_t width, int32_t height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

std::optional<ShelfPacker::Rect> ShelfPacker::takeFrom(Shelf& shelf, int32_t width)
{
    // The narrowest freed span that fits keeps wide spans for wide pictures.
    auto best = shelf.spans.end();
    for (auto span = shelf.spans.begin(); span != shelf.spans.end(); ++span) {
        if (span->width >= width && (best == shelf.spans.end() || span->width < best->width))
            best = span;
    }
    int32_t x = 0;
    if (best != shelf.spans.end()) {
        x = best->x;
        best->x += width;
        best->width -= width;
        if (best->width == 0)
            shelf.spans.erase(best);
    } else if (width_ - shelf.end >= width) {
        x = shelf.end;
        shelf.end += width;
    } else {
        return std::nullopt;
    }
    ++shelf.live;
    ++live_;
    return Rect{x, shelf.y, width, shelf.height};
}

std::optional<ShelfPacker::Rect> ShelfPacker::allocate(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > width_ || height > height_)
        return std::nullopt;
    const int32_t w = std::min(roundUp(width, kWidthStep), width_);
    const int32_t h = std::min(roundUp(height, kHeightStep), height_);
    // A shelf up to half again as tall as the class wastes little and saves opening another.
    for (Shelf& shelf : shelves_) {
        if (shelf.height >= h && shelf.height <= h + h / 2) {
            if (auto rect = takeFrom(shelf, w))
                return rect;
        }
    }
    if (height_ - bottom_ >= h) {
        shelves_.push_back({bottom_, h});
        bottom_ += h;
        return takeFrom(shelves_.back(), w);
    }
    // An emptied shelf that is too tall is cut: the rest stays free for other classes.
    for (size_t i = 0; i < shelves_.size(); ++i) {
        if (shelves_[i].live != 0 || shelves_[i].height < h)
            continue;
        if (shelves_[i].height > h) {
            const Shelf rest{shelves_[i].y + h, shelves_[i].height - h};
            shelves_[i].height = h;
            shelves_.insert(shelves_.begin() + std::ptrdiff_t(i) + 1, rest);
        }
        return takeFrom(shelves_[i], w);
    }
    return std::nullopt;
}

void ShelfPacker::release(const Rect& rect)
{
    auto shelf = std::find_if(shelves_.begin(), shelves_.end(), [&](const Shelf& s) { return s.y == rect.y; });
    if (shelf == shelves_.end() || shelf->live == 0)
        return;
    --live_;
    if (--shelf->live == 0) {
        shelf->end = 0;
        shelf->spans.clear();
        return;
    }
    auto next = std::lower_bound(shelf->spans.begin(), shelf->spans.end(), rect.x,
                                 [](const Span& span, int32_t x) { return span.x < x; });
    next = shelf->spans.insert(next, {rect.x, rect.width});
    // Merge with the neighbours on either side.
    if (next + 1 != shelf->spans.end() && next->x + next->width == (next + 1)->x) {
        next->width += (next + 1)->width;
        shelf->spans.erase(next + 1);
    }
    if (next != shelf->spans.begin() && (next - 1)->x + (next - 1)->width == next->x) {
        (next - 1)->width += next->width;
        next = shelf->spans.erase(next) - 1;
    }
    // A span that reaches the unused tail becomes part of it.
    if (next->x + next->width == shelf->end) {
        shelf->end = next->x;
        shelf->spans.erase(next);
    }
}

} // namespace tolvan
