#include "runtime/graphics/displaylist/render/NodeRasterizer.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/displaylist/render/PassPool.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/displaylist/render/RasterScratch.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextLayout.h"
#include "runtime/graphics/text/TextRasterizer.h"

#include <cairo.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tolvan {

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternFree {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

// An RGBA picture of w x h texture pixels that node units map into, drawn in `memory`.
class Picture {
public:
    Picture(int32_t w, int32_t h, RasterScratch& memory)
        : width(w)
        , height(h)
        , stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w))
        , data_(w > 0 && h > 0 && stride_ > 0 ? memory.take(size_t(stride_) * size_t(h)) : nullptr)
        , surface_(data_ ? cairo_image_surface_create_for_data(data_, CAIRO_FORMAT_ARGB32, w, h, stride_)
                         : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0))
        , cairo_(cairo_create(surface_.get()))
    {
    }
    bool ok() const { return data_ && cairo_status(cairo_.get()) == CAIRO_STATUS_SUCCESS; }
    cairo_t* cr() const { return cairo_.get(); }
    // Cairo's premultiplied native-endian ARGB words turned, in place, into premultiplied RGBA
    // bytes, w x 4 bytes a row. Nothing is drawn after.
    uint8_t* rgba()
    {
        cairo_surface_flush(surface_.get());
        for (int32_t y = 0; y < height; ++y) {
            // A row moves no later in the memory than it was: what it overwrites was read.
            const uint8_t* in = data_ + size_t(y) * size_t(stride_);
            uint8_t* out = data_ + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t p;
                std::memcpy(&p, in + size_t(x) * 4, 4);
                uint8_t* o = out + size_t(x) * 4;
                o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
            }
        }
        return data_;
    }
    const int32_t width;
    const int32_t height;

private:
    const int stride_;
    uint8_t* const data_; // the scratch memory's, until its next take
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface_;
    std::unique_ptr<cairo_t, CairoFree> cairo_;
};

void setColour(cairo_t* cr, uint32_t rgba)
{
    cairo_set_source_rgba(cr, (rgba >> 24) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0,
                          (rgba & 0xFF) / 255.0);
}

// The path's commands as a Cairo path; false when a command is unknown or cut short.
void buildPath(cairo_t* cr, const GraphicsPath& path)
{
    cairo_new_path(cr);
    const std::vector<float>& c = path.commands;
    for (size_t i = 0; i < c.size();) {
        const int code = int(c[i]);
        const size_t args = code == GraphicsPath::MoveTo || code == GraphicsPath::LineTo ? 2
            : code == GraphicsPath::CurveTo                                              ? 4
            : code == GraphicsPath::CubicCurveTo                                         ? 6
                                                                                         : 0;
        if (args == 0) {
            runtimeLog(LogLevel::Error, "%s graphic PathCommand error", "updatePath");
            return;
        }
        if (i + 1 + args > c.size())
            return;
        const float* a = &c[i + 1];
        switch (code) {
        case GraphicsPath::MoveTo: cairo_move_to(cr, a[0], a[1]); break;
        case GraphicsPath::LineTo: cairo_line_to(cr, a[0], a[1]); break;
        case GraphicsPath::CurveTo: {
            double x0 = a[0], y0 = a[1];
            if (cairo_has_current_point(cr))
                cairo_get_current_point(cr, &x0, &y0);
            else
                cairo_move_to(cr, x0, y0);
            cairo_curve_to(cr, x0 + 2.0 / 3 * (a[0] - x0), y0 + 2.0 / 3 * (a[1] - y0), a[2] + 2.0 / 3 * (a[0] - a[2]),
                           a[3] + 2.0 / 3 * (a[1] - a[3]), a[2], a[3]);
            break;
        }
        default: cairo_curve_to(cr, a[0], a[1], a[2], a[3], a[4], a[5]); break;
        }
        i += 1 + args;
    }
}

void fillGradient(cairo_t* cr, const GraphicsPath& path)
{
    const float* m = path.gradientMatrix;
    const double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    // A singular matrix has no gradient space to paint in (and would put Cairo in error).
    if (!std::isfinite(det) || det == 0 || !std::isfinite(m[4]) || !std::isfinite(m[5]))
        return;
    std::unique_ptr<cairo_pattern_t, PatternFree> pattern(path.gradientType == 0
                                                               ? cairo_pattern_create_linear(-1, 0, 1, 0)
                                                               : cairo_pattern_create_radial(0, 0, 0, 0, 0, 1));
    for (const PathGradientStop& stop : path.stops) {
        const uint32_t c = stop.rgba;
        cairo_pattern_add_color_stop_rgba(pattern.get(), std::clamp(stop.ratio, 0.0f, 1.0f), (c >> 24) / 255.0,
                                          ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    }
    cairo_save(cr);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
    cairo_transform(cr, &matrix);
    cairo_set_source(cr, pattern.get());
    cairo_fill(cr);
    cairo_restore(cr);
}

// Every path of the node in order, in the picture's current transform.
void replay(cairo_t* cr, const GraphicsNode& node)
{
    for (const auto& path : node.paths) {
        buildPath(cr, *path);
        switch (path->type) {
        case GraphicsPath::Fill:
            setColour(cr, path->rgba);
            cairo_fill(cr);
            break;
        case GraphicsPath::GradientFill: fillGradient(cr, *path); break;
        case GraphicsPath::Stroke:
            setColour(cr, path->rgba);
            cairo_set_line_width(cr, path->thickness);
            cairo_stroke(cr);
            break;
        default:
            cairo_new_path(cr);
            runtimeLog(LogLevel::Warning, "No graphic Path type=%d", int(path->type));
            break;
        }
    }
}

// Premultiplied `src` over `dst` with its top-left at (left, top), clipped to `dst`. Over a
// `dst` that is still all clear, `src` is simply copied: the result is the same.
void composite(uint8_t* dst, int32_t dw, int32_t dh, const TextBitmap& src, int32_t left, int32_t top,
               bool clear)
{
    if (clear) {
        const int32_t x0 = std::max(0, -left), x1 = std::min(src.width, dw - left);
        if (x1 <= x0)
            return;
        for (int32_t y = std::max(0, -top); y < src.height && top + y < dh; ++y)
            std::memcpy(&dst[(size_t(top + y) * size_t(dw) + size_t(left + x0)) * 4],
                        &src.rgba[(size_t(y) * size_t(src.width) + size_t(x0)) * 4], size_t(x1 - x0) * 4);
        return;
    }
    for (int32_t y = std::max(0, -top); y < src.height && top + y < dh; ++y) {
        for (int32_t x = std::max(0, -left); x < src.width && left + x < dw; ++x) {
            const uint8_t* s = &src.rgba[(size_t(y) * size_t(src.width) + size_t(x)) * 4];
            if (s[3] == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0)
                continue;
            uint8_t* d = &dst[(size_t(top + y) * size_t(dw) + size_t(left + x)) * 4];
            const uint32_t keep = 255 - s[3];
            for (int k = 0; k < 4; ++k)
                d[k] = uint8_t(std::min<uint32_t>(255, s[k] + (d[k] * keep + 127) / 255));
        }
    }
}

NodeTexture& textureOf(std::shared_ptr<RenderCache>& cache)
{
    if (!dynamic_cast<NodeTexture*>(cache.get()))
        cache = std::make_shared<NodeTexture>();
    return static_cast<NodeTexture&>(*cache);
}

bool hasPicture(const TextFieldNode& node)
{
    return dynamic_cast<const NodeTexture*>(node.cachedDrawing.get()) != nullptr;
}

bool finite(const DisplayRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool drawsNothing(const GraphicsNode& node)
{
    const DisplayRect& b = node.bounds;
    return !finite(b) || b.width <= 0 || b.height <= 0 || node.paths.empty();
}

// One side of a graphics picture: the stretch of node units it holds and its texels.
struct PictureSpan {
    double start = 0;
    double length = 0;
    int32_t texels = 0;
    double perUnit = 0; // texels per unit
    int64_t first = 0; // the first texel, counted from the node's edge
    int64_t total = 0; // texels of the whole node at perUnit
};

// The side of a picture of a node spanning `length` units from `start`, for a view spanning
// `viewLength` units from `viewStart` (past the node where the node does not fill it): all of
// the node at `scale` texels per unit when that fits `extent` texels (`side` for an extent of
// 0). Otherwise the part of it in view, at `scale` or at as many texels per unit as put the
// whole view in `side`, cut on whole texels counted from the node's edge, with what room
// `extent` leaves spread around it (none for 0).
// The texels per unit follow the view, not how much of the node it holds: they stay the same
// while the node's edge scrolls through it. Nor are they more than the target's `pixels` a unit
// spans that way (when above 0): a drawing scaled down shows no more. `keep`, when above 0, are
// the texels per unit of the part instead (the caller saw to it that they are fine enough).
PictureSpan pictureSpan(double start, double length, double viewStart, double viewLength, double scale, int32_t side,
                        double extent, double keep = 0, double pixels = 0)
{
    const double whole = std::ceil(length * scale);
    if (whole <= std::max(extent, double(side)))
        return {start, length, int32_t(whole), scale, 0, int64_t(whole)};
    const double shownStart = std::max(viewStart, start), shownEnd = std::min(viewStart + viewLength, start + length);
    double perUnit = keep > 0 ? keep : std::min({scale, side / viewLength, pixels > 0 ? pixels : INFINITY});
    double first = 0, last = 0;
    // A thousandth of a texel over the edge of what is shown is rounding (a turn's cosine, a
    // float's last bit), not a texel more.
    auto cut = [&] {
        first = std::floor((shownStart - start) * perUnit + 1e-3);
        last = std::ceil((shownEnd - start) * perUnit - 1e-3);
    };
    cut();
    // Cut on whole texels, a part shown that fills the side may need one more.
    if (!(keep > 0) && last - first > side) {
        perUnit = std::min(scale, std::max(side - 1, 1) / viewLength);
        cut();
    }
    const double total = std::ceil(length * perUnit);
    first = std::clamp(first, 0.0, total);
    last = std::clamp(last, first, total);
    const double texels = std::max(last - first, std::min(std::floor(extent), total));
    const double from = std::clamp(first - std::floor((texels - (last - first)) / 2), 0.0, total - texels);
    return {start + from / perUnit, texels / perUnit, int32_t(texels), perUnit, int64_t(from), int64_t(total)};
}

} // namespace

NodeRasterizer::NodeRasterizer(const std::map<std::string, std::string>& customFonts)
    : customFonts_(customFonts)
    , fonts_([this](const std::string& name) {
        for (const auto& entry : customFonts_) {
            if (entry.second == name)
                return name;
        }
        return std::string();
    })
{
}

void NodeRasterizer::setScale(float sx, float sy)
{
    scaleX_ = std::isfinite(sx) && sx > 0 ? sx : 1;
    scaleY_ = std::isfinite(sy) && sy > 0 ? sy : 1;
}

void NodeRasterizer::setPictureLimit(float side, float screen)
{
    pictureLimit_ = std::isfinite(side) && side >= 1 ? int32_t(std::min(std::ceil(side), 1e9f)) : 0;
    screenPixels_ = std::isfinite(screen) && screen >= 1 ? double(screen) : 0;
}

double NodeRasterizer::pictureBudget() const { return budget_ > 0 ? budget_ : PassPool::budgetFor(screenPixels_); }

int32_t NodeRasterizer::maxSide()
{
    if (maxSide_ <= 0) {
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        maxSide_ = value > 0 ? value : 2048;
    }
    return pictureLimit_ > 0 ? std::min(maxSide_, pictureLimit_) : maxSide_;
}

NodeRasterizer::~NodeRasterizer() = default;

const TextLayout& NodeRasterizer::layoutOf(const std::shared_ptr<FontFace>& face, const std::string& text)
{
    for (const RecentLayout& recent : recent_) {
        if (recent.layout && recent.face == face && recent.text == text)
            return *recent.layout;
    }
    RecentLayout& slot = recent_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
    slot.layout.reset();
    slot.face = face;
    slot.text = text;
    slot.layout = std::make_unique<TextLayout>(face, slot.text);
    return *slot.layout;
}

float NodeRasterizer::measure(const std::string& text, const std::string& family, bool bold, bool italic, float size)
{
    fonts_.setFontPath(family);
    return layoutOf(fonts_.face(size, 0, bold, italic), text).width();
}

int NodeRasterizer::cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size)
{
    fonts_.setFontPath(family);
    return int(layoutOf(fonts_.face(size, 0, bold, italic), text).cut(width));
}

void NodeRasterizer::prefixWidths(std::string_view text, const std::string& family, bool bold, bool italic, float size,
                                  std::vector<float>& out)
{
    fonts_.setFontPath(family);
    TextLayout(fonts_.face(size, 0, bold, italic), text).prefixWidths(out);
}

NodeRasterizer::GraphicsPicture NodeRasterizer::graphicsPicture(const GraphicsNode& node, const DisplayRect& view,
                                                                 Room room, const PerUnit& keep)
{
    const DisplayRect b = node.bounds;
    float sx = scaleX_, sy = scaleY_;
    if (b.width * sx < 1 || b.height * sy < 1)
        sx = sy = 1;
    const int32_t side = maxSide();
    double extentX = room == Room::None ? 0 : side, extentY = extentX;
    if (room == Room::Scroll && screenPixels_ > 0 && view.width > 0 && view.height > 0) {
        // The view in texels, grown alike on both sides to the passes' budget of screens (a
        // view of the screen's shape doubles each way), within the largest texture, and no
        // side less than a still drawing's picture has.
        const double viewX = std::min(double(sx) * view.width, double(side));
        const double viewY = std::min(double(sy) * view.height, double(side));
        const double room = std::min(PassPool::kBudgetScreens * screenPixels_, PassPool::kCeilingPixels);
        const double budget = std::max(room, double(side) * side);
        const double grow = std::sqrt(room / (viewX * viewY));
        extentX = std::clamp(std::floor(viewX * grow), double(side), double(maxSide_));
        extentY = std::clamp(std::floor(viewY * grow), double(side), double(maxSide_));
        if (extentX * extentY > budget) {
            // One side held at a still picture's leaves the other what remains.
            double& grown = extentX > side ? extentX : extentY;
            grown = std::min(std::floor(budget / side), double(maxSide_));
        }
    }
    const PictureSpan x = pictureSpan(b.x, b.width, view.x, view.width, sx, side, extentX, keep.x, unitPixelsX_);
    const PictureSpan y = pictureSpan(b.y, b.height, view.y, view.height, sy, side, extentY, keep.y, unitPixelsY_);
    return {x.start, y.start, x.length, y.length, x.texels, y.texels, x.perUnit, y.perUnit, x.first, y.first, x.total, y.total};
}

NodeRasterizer::PictureFit NodeRasterizer::graphicsPictureFit(const GraphicsNode& node, const DisplayRect& view,
                                                               bool plain)
{
    const auto* texture = dynamic_cast<const NodeTexture*>(node.cachedDrawing.get());
    // A filter reads around the picture, where a wrapped one holds other parts of the node.
    if (!texture || (texture->wrapped() && !plain))
        return PictureFit::Stale;
    if (node.redraw)
        return PictureFit::Changed;
    // No picture serves for a drawing that draws nothing, unchanged since. A drawing that
    // draws has none only when its texture was given back (out of view past the budget, or
    // a picture that could not be made): that texture serves nothing.
    if (!texture->valid)
        return drawsNothing(node) ? PictureFit::Serves : PictureFit::Stale;
    const DisplayRect& has = texture->area;
    if (!(has.width > 0 && has.height > 0 && texture->width > 0 && texture->height > 0))
        return PictureFit::Stale;
    const double perUnitX = texture->width / double(has.width), perUnitY = texture->height / double(has.height);
    const GraphicsPicture wanted = graphicsPicture(node, view);
    if (perUnitX < wanted.texelsX / wanted.width * 0.999 || perUnitY < wanted.texelsY / wanted.height * 0.999)
        return PictureFit::Stale;
    // Within half a texel: the area went through floats.
    const DisplayRect shown = intersection(view, node.bounds);
    const double slackX = 0.5 / perUnitX, slackY = 0.5 / perUnitY;
    if (shown.x < has.x - slackX || shown.y < has.y - slackY
        || double(shown.x) + shown.width > double(has.x) + has.width + slackX
        || double(shown.y) + shown.height > double(has.y) + has.height + slackY)
        return PictureFit::ViewLeft;
    return PictureFit::Serves;
}

void NodeRasterizer::prepareGraphics(GraphicsNode& node, const DisplayRect& view, bool plain, float unitPixelsX,
                                     float unitPixelsY)
{
    unitPixelsX_ = std::isfinite(unitPixelsX) && unitPixelsX > 0 ? unitPixelsX : 0;
    unitPixelsY_ = std::isfinite(unitPixelsY) && unitPixelsY > 0 ? unitPixelsY : 0;
    const PictureFit fit = graphicsPictureFit(node, view, plain);
    if (fit == PictureFit::Serves)
        return;
    NodeTexture& texture = textureOf(node.cachedDrawing);
    texture.valid = false;
    node.redraw = 0;
    if (drawsNothing(node)) {
        texture.release();
        return;
    }
    // A drawing that changes is pictured again as it changes, moved or not: room around it
    // would be drawn and uploaded for nothing.
    const Room room = fit == PictureFit::ViewLeft ? Room::Scroll : fit == PictureFit::Changed ? Room::None : Room::Still;
    // A wrapped picture keeps its texels per unit while they are fine enough, so that a drawing
    // that shrinks or grows draws only the edges it uncovers.
    PerUnit keep = plain && fit != PictureFit::Changed ? keptTexels(node, texture, view) : PerUnit{};
    // Kept, the texels of a drawing that shrinks hold more and more of it; once what shows no
    // longer fits the texture at them, it is pictured afresh at the texels it needs, into the
    // same texture, rather than into a larger one: fresh memory costs far more than drawing.
    const bool keepsHeld = (keep.x > 0 || keep.y > 0) && (keep.x == 0 || keep.x == texture.held.perUnitX)
        && (keep.y == 0 || keep.y == texture.held.perUnitY);
    if (keepsHeld) {
        const GraphicsPicture kept = graphicsPicture(node, view, Room::None, keep);
        if (int64_t(kept.texelsX) + 2 > texture.textureWidth() || int64_t(kept.texelsY) + 2 > texture.textureHeight())
            keep = {};
    }
    GraphicsPicture part = graphicsPicture(node, view, room, keep);
    // Room to move is had within the page's budget only: past it the picture holds what shows.
    const uint64_t others = pictures_->heldTexels() - texture.texels();
    const bool pastBudget =
        room != Room::None && double(others) + double(part.texelsX) * double(part.texelsY) > pictureBudget();
    if (pastBudget)
        part = graphicsPicture(node, view, Room::None, keep);
    const int32_t tw = part.texelsX, th = part.texelsY;
    if (tw < 1 || th < 1 || !(part.width > 0) || !(part.height > 0)) {
        texture.release();
        return;
    }
    // With no room to move, a drawing that moved keeps what its picture holds of what shows
    // now and has only the texels newly shown drawn; so does one whose picture is wrapped
    // already, whatever the budget: room around it would be drawn whole again. A wrapped
    // picture whose texels became too coarse stays wrapped, at the finer texels.
    if (plain && ((fit == PictureFit::ViewLeft && (pastBudget || texture.wrapped()))
                  || (fit == PictureFit::Stale && texture.wrapped()))) {
        const GraphicsPicture shows = pastBudget ? part : graphicsPicture(node, view, Room::None, keep);
        if (moveWrapped(node, texture, shows)) {
            texture.valid = true;
            return;
        }
    }
    // Within the budget, a drawing of which only a part shows, pictured afresh, is pictured
    // wrapped as far as it shows when a still drawing's room would hold more: that room costs
    // a new texture and fresh memory, each page faulted in on its first write (far more than
    // the drawing, for a strip brought into view), and a wrapped picture needs no room to
    // follow a move, as it draws only the strips uncovered.
    if (fit == PictureFit::Stale && plain && !pastBudget) {
        const GraphicsPicture shows = graphicsPicture(node, view, Room::None);
        const bool partly = shows.texelsX < shows.totalX || shows.texelsY < shows.totalY;
        if (partly && int64_t(shows.texelsX) * shows.texelsY < int64_t(tw) * th && moveWrapped(node, texture, shows)) {
            texture.valid = true;
            return;
        }
    }
    Picture picture(tw, th, scratch_);
    if (!picture.ok()) {
        texture.release();
        return;
    }
    cairo_scale(picture.cr(), tw / part.width, th / part.height);
    cairo_translate(picture.cr(), -part.x, -part.y);
    replay(picture.cr(), node);
    texture.upload(tw, th, picture.rgba(), &atlas_, pictures_);
    texture.area = {float(part.x), float(part.y), float(part.width), float(part.height)};
    texture.valid = true;
    rasterizedTexels_ += uint64_t(tw) * uint64_t(th);
    ++pictureDraws_;
}

NodeRasterizer::PerUnit NodeRasterizer::keptTexels(const GraphicsNode& node, const NodeTexture& texture,
                                                   const DisplayRect& view)
{
    if (!texture.wrapped() || texture.held.empty())
        return {};
    const DisplayRect b = node.bounds;
    double sx = scaleX_, sy = scaleY_;
    if (b.width * sx < 1 || b.height * sy < 1)
        sx = sy = 1;
    const int32_t side = maxSide();
    const GraphicsPicture wanted = graphicsPicture(node, view, Room::None);
    // Along a side the picture holds whole, its texels are the canvas's.
    auto kept = [side](double had, double want, double length, double canvas) -> double {
        if (std::ceil(length * canvas) <= side || !(want > 0) || !(had > 0))
            return 0;
        if (had >= want * 0.999 && had <= want * kFinerTexels)
            return had;
        // A new one's texels put what shows within the picture limit; kFinerTexels times them
        // within kFinerTexels times the limit.
        if (had < want)
            return std::min(canvas, want * kFinerTexels);
        return 0;
    };
    return {kept(texture.held.perUnitX, wanted.perUnitX, b.width, sx),
            kept(texture.held.perUnitY, wanted.perUnitY, b.height, sy)};
}

namespace {

// A wrapped texture's side for a picture that needs `need` texels along it (margins included),
// where it has `has` (0 for none): what it has while that is enough and not far more; else
// what is needed, and some more when what shows `changed` its length that way since the last
// picture, so that a drawing that keeps growing needs a new texture seldom (one that only
// moves needs none: where its texels go wraps around). The more is an eighth, or room for
// kGrowthFrames more frames of the `grew` texels it gained since the last picture when that
// is more (a narrow strip of a large drawing gains as many texels a frame as a wide one, and
// each new texture costs its fresh memory and the whole picture drawn again), within a
// quarter and 128 texels. Whole 16 texels. A texture more than enough is kept while it holds
// no more than twice what is needed, and whatever it holds while the pictures hold no more
// than their budget (`roomy`): a smaller one costs its fresh memory and the whole picture
// drawn again, frame after frame as what shows of a drawing leaving the screen shrinks. A
// picture drawn at `fewer` texels per unit than the last (of a drawing shrinking on screen)
// keeps those texels while what shows at them grows, until NodeRasterizer::kFinerTexels
// more: its texture has room for that.
constexpr int64_t kGrowthFrames = 32;
int64_t wrappedSide(int64_t need, int64_t has, bool changed, int64_t grew, bool roomy, bool fewer)
{
    const int64_t most = need / 4 + 128;
    const int64_t least = fewer ? int64_t(std::ceil(double(need) * NodeRasterizer::kFinerTexels)) : need;
    if (has >= least && (roomy || has <= std::max(least, 2 * need + 160)))
        return has;
    const int64_t side = std::max(least, changed ? need + std::clamp(kGrowthFrames * grew, need / 8, most) : need);
    return (side + 15) / 16 * 16;
}

// `value` modulo `side`, never negative.
int32_t wrappedAt(int64_t value, int32_t side)
{
    const int64_t at = value % side;
    return int32_t(at < 0 ? at + side : at);
}

} // namespace

// Along one side of a wrapped picture, [from, to) what is to show, [had0, had1) what the
// picture held before (of the same texels), `side` the texture's texels: what to hold now.
// Where what shows lies in what was held, what was held stays (while the texture holds it).
// Where it went past it, the texture's slack is drawn ahead on that side (half on each when
// it went past both), within [low, high): a drawing that keeps moving or growing that way
// then finds its next frames' texels drawn, and pays for a piece (its surface, its paths'
// replay, its upload) once in many frames instead of on each.
void holdAhead(int64_t& from, int64_t& to, int64_t had0, int64_t had1, int64_t side, int64_t low, int64_t high)
{
    if (had0 <= from && to <= had1) {
        // A new texture may be the smaller: it keeps what shows then.
        if (had1 - had0 <= side)
            from = had0, to = had1;
        return;
    }
    const int64_t spare = side - (to - from);
    const bool before = from < had0, after = to > had1;
    if (spare <= 0)
        return;
    const int64_t ahead = before && after ? spare / 2 : spare;
    if (before)
        from = std::max(low, from - ahead);
    if (after)
        to = std::min(high, to + ahead);
}

bool NodeRasterizer::wrapsTextures()
{
    // A texture of any size repeats on desktop GL and OpenGL ES 3; on ES 2 only with the
    // extension.
    if (wraps_ < 0)
        wraps_ = epoxy_is_desktop_gl() || epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_OES_texture_npot");
    return wraps_ == 1;
}

bool NodeRasterizer::moveWrapped(GraphicsNode& node, NodeTexture& texture, const GraphicsPicture& part)
{
    if (!wrapsTextures())
        return false;
    NodeTexture::Held want;
    want.left = part.firstX - 1;
    want.top = part.firstY - 1;
    want.right = part.firstX + part.texelsX + 1;
    want.bottom = part.firstY + part.texelsY + 1;
    want.perUnitX = part.perUnitX;
    want.perUnitY = part.perUnitY;
    const bool wrapped = texture.wrapped();
    // A first picture (of no size before) has the slack of one that grows: what shows of a
    // drawing coming into view grows as it comes on. What shows gained since the last
    // picture counts from a wrapped one's only: another picture held other texels.
    const bool roomy = double(pictures_->heldTexels()) <= pictureBudget();
    const NodeTexture::Held before = texture.held;
    const bool fewer = wrapped && !before.empty();
    const int64_t width = wrappedSide(want.right - want.left, wrapped ? texture.textureWidth() : 0,
                                      texture.width != part.texelsX, wrapped ? part.texelsX - texture.width : 0, roomy,
                                      fewer && want.perUnitX < before.perUnitX);
    const int64_t height = wrappedSide(want.bottom - want.top, wrapped ? texture.textureHeight() : 0,
                                       texture.height != part.texelsY, wrapped ? part.texelsY - texture.height : 0, roomy,
                                       fewer && want.perUnitY < before.perUnitY);
    if (width > maxSide_ || height > maxSide_)
        return false;
    const bool sameTexels = wrapped && !before.empty() && before.perUnitX == want.perUnitX && before.perUnitY == want.perUnitY;
    // Texels of another size are of no use.
    if (!wrapped || width != texture.textureWidth() || height != texture.textureHeight() || !sameTexels)
        texture.makeWrapped(int32_t(width), int32_t(height), pictures_);
    const NodeTexture::Held had = texture.held;
    // What the picture holds from now on: what shows, and where it went past what was held,
    // the slack ahead of it (also into a new texture, made as what shows outgrew the old).
    NodeTexture::Held hold = want;
    if (sameTexels) {
        holdAhead(hold.left, hold.right, before.left, before.right, width, -1, part.totalX + 1);
        holdAhead(hold.top, hold.bottom, before.top, before.bottom, height, -1, part.totalY + 1);
    }
    const int64_t keptLeft = std::max(hold.left, had.left), keptRight = std::min(hold.right, had.right);
    const int64_t keptTop = std::max(hold.top, had.top), keptBottom = std::min(hold.bottom, had.bottom);
    bool drawn = true;
    if (had.empty() || keptLeft >= keptRight || keptTop >= keptBottom) {
        drawn = drawWrapped(node, texture, hold, part, hold.left, hold.top, hold.right, hold.bottom);
    } else {
        // What is to be held and the picture lacks: whole columns at the sides, then rows
        // above and below what it keeps.
        if (hold.left < keptLeft)
            drawn = drawn && drawWrapped(node, texture, hold, part, hold.left, hold.top, keptLeft, hold.bottom);
        if (keptRight < hold.right)
            drawn = drawn && drawWrapped(node, texture, hold, part, keptRight, hold.top, hold.right, hold.bottom);
        if (hold.top < keptTop)
            drawn = drawn && drawWrapped(node, texture, hold, part, keptLeft, hold.top, keptRight, keptTop);
        if (keptBottom < hold.bottom)
            drawn = drawn && drawWrapped(node, texture, hold, part, keptLeft, keptBottom, keptRight, hold.bottom);
    }
    if (!drawn) {
        texture.release();
        return false;
    }
    texture.held = hold;
    texture.width = part.texelsX;
    texture.height = part.texelsY;
    texture.originX = wrappedAt(part.firstX, texture.textureWidth());
    texture.originY = wrappedAt(part.firstY, texture.textureHeight());
    texture.area = {float(part.x), float(part.y), float(part.width), float(part.height)};
    return true;
}

bool NodeRasterizer::drawWrapped(const GraphicsNode& node, NodeTexture& texture, const NodeTexture::Held& grid,
                                 const GraphicsPicture& part, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    // Cairo draws the texels within the node; one beyond its edge repeats the edge's, as a
    // picture that ends there is sampled (clamped), so that a wrapped one shows the same.
    const int64_t x0 = std::clamp<int64_t>(left, 0, part.totalX - 1), x1 = std::clamp<int64_t>(right, x0 + 1, part.totalX);
    const int64_t y0 = std::clamp<int64_t>(top, 0, part.totalY - 1), y1 = std::clamp<int64_t>(bottom, y0 + 1, part.totalY);
    Picture picture(int32_t(x1 - x0), int32_t(y1 - y0), scratch_);
    if (!picture.ok())
        return false;
    const DisplayRect b = node.bounds;
    cairo_scale(picture.cr(), grid.perUnitX, grid.perUnitY);
    cairo_translate(picture.cr(), -(b.x + double(x0) / grid.perUnitX), -(b.y + double(y0) / grid.perUnitY));
    replay(picture.cr(), node);
    const uint8_t* rgba = picture.rgba();
    const size_t rowBytes = size_t(picture.width) * 4;
    rasterizedTexels_ += uint64_t(picture.width) * uint64_t(picture.height);
    ++pictureDraws_;
    // In blocks that end at the texture's edges, where the texels go on from its other side.
    const int32_t textureWidth = texture.textureWidth(), textureHeight = texture.textureHeight();
    for (int64_t blockTop = top; blockTop < bottom;) {
        const int32_t atY = wrappedAt(blockTop, textureHeight);
        const int64_t rows = std::min<int64_t>(bottom - blockTop, textureHeight - atY);
        for (int64_t blockLeft = left; blockLeft < right;) {
            const int32_t atX = wrappedAt(blockLeft, textureWidth);
            const int64_t columns = std::min<int64_t>(right - blockLeft, textureWidth - atX);
            uint8_t* block = blockScratch_.take(size_t(columns * rows) * 4);
            if (!block)
                return false;
            for (int64_t row = 0; row < rows; ++row) {
                const uint8_t* in = rgba + size_t(std::clamp(blockTop + row, y0, y1 - 1) - y0) * rowBytes;
                uint8_t* out = block + size_t(row * columns) * 4;
                for (int64_t column = 0; column < columns;) {
                    const int64_t x = blockLeft + column;
                    const int64_t run = x < x0 || x >= x1 ? 1 : std::min(columns - column, x1 - x);
                    std::memcpy(out + size_t(column) * 4, in + size_t(std::clamp(x, x0, x1 - 1) - x0) * 4, size_t(run) * 4);
                    column += run;
                }
            }
            texture.writeWrapped(atX, atY, int32_t(columns), int32_t(rows), block);
            blockLeft += columns;
        }
        blockTop += rows;
    }
    return true;
}

void NodeRasterizer::unshownGraphics(GraphicsNode& node)
{
    auto* texture = dynamic_cast<NodeTexture*>(node.cachedDrawing.get());
    if (!texture)
        return;
    // The drawing stays marked changed: it is pictured anew once it shows. Past the budget, a
    // wrapped picture goes too: it holds what showed and little else, which a drawing that
    // comes back into view seldom shows again, and it would take the memory of those in view.
    if (node.redraw || (texture->wrapped() && double(pictures_->heldTexels()) > pictureBudget()))
        texture->release();
}

bool NodeRasterizer::rasterizeText(TextFieldNode& node)
{
    const DisplayRect b = node.displayBounds;
    NodeTexture& texture = textureOf(node.cachedDrawing);
    texture.valid = false;
    node.displayDirty = 0;
    const bool frame = node.borderNode && !node.borderNode->paths.empty();
    // A text that draws nothing keeps no old picture either.
    auto nothing = [&texture] {
        texture.release();
        return false;
    };
    if (!finite(b) || b.width <= 0 || b.height <= 0 || (node.drawItems.empty() && !frame))
        return nothing();
    const TextPicture area = textPicture(b);
    if (area.empty())
        return nothing();
    const float side = area.side, sx = area.sx, sy = area.sy;
    const int32_t tw = area.width, th = area.height;
    // Only a border or background needs Cairo; glyphs are composited onto the bytes.
    uint8_t* pixels = nullptr;
    if (frame) {
        Picture picture(tw, th, scratch_);
        if (!picture.ok())
            return nothing();
        cairo_scale(picture.cr(), sx, sy);
        cairo_translate(picture.cr(), -b.x, -b.y);
        replay(picture.cr(), *node.borderNode);
        pixels = picture.rgba();
    } else {
        pixels = scratch_.take(size_t(tw) * size_t(th) * 4);
        if (!pixels)
            return nothing();
    }
    bool clear = !frame;
    const TextStyle& fallback = *node.defaultStyle;
    for (const TextFieldNode::DrawItem& item : node.drawItems) {
        const TextStyle& style = item.piece.style ? *item.piece.style : fallback;
        const ItemFont font = selectItemFont(node, style, sx);
        if (!(font.size > 0) || item.piece.text.empty())
            continue;
        const uint32_t fillColour = style.textColour ? style.textColour : fallback.textColour;
        const TextBitmap fill = TextRasterizer::rasterize(fonts_.face(font.size, 0, font.bold, font.italic), item.piece.text, fillColour >> 8,
                                                          false, int32_t(side));
        // The item's y is the middle of its text.
        const int32_t left = int32_t(std::lround((item.x - b.x) * sx));
        const float middle = (item.y - b.y) * sy;
        if (style.stroke > 0) {
            const uint32_t strokeColour = style.strokeColour ? style.strokeColour : fallback.strokeColour;
            const float lineWidth = float(int32_t(style.stroke * 2)) * sx;
            const TextBitmap outline = TextRasterizer::rasterize(fonts_.face(font.size, lineWidth, font.bold, font.italic),
                                                                 item.piece.text, strokeColour >> 8, true, int32_t(side));
            if (!outline.empty()) {
                composite(pixels, tw, th, outline, left - (outline.width - fill.width) / 2,
                          int32_t(std::lround(middle - outline.height / 2.0f)), clear);
                clear = false;
            }
        }
        if (!fill.empty()) {
            composite(pixels, tw, th, fill, left, int32_t(std::lround(middle - fill.height / 2.0f)), clear);
            clear = false;
        }
    }
    texture.upload(tw, th, pixels, &atlas_, pictures_);
    texture.valid = true;
    rasterizedTexels_ += uint64_t(tw) * uint64_t(th);
    ++pictureDraws_;
    return true;
}

NodeRasterizer::TextPicture NodeRasterizer::textPicture(const DisplayRect& b)
{
    TextPicture picture;
    picture.side = float(maxSide());
    picture.sx = std::min(scaleX_, picture.side / b.width);
    picture.sy = std::min(scaleY_, picture.side / b.height);
    picture.width = int32_t(b.width * picture.sx);
    picture.height = int32_t(b.height * picture.sy);
    return picture;
}

NodeRasterizer::ItemFont NodeRasterizer::selectItemFont(const TextFieldNode& node, const TextStyle& style, float sx)
{
    const TextStyle& fallback = *node.defaultStyle;
    fonts_.setFontPath(style.family.empty() ? node.fontFamily : style.family);
    ItemFont font;
    font.size = (style.size > 0 ? style.size : node.floatProperty(TextFieldNode::FontSize)) * sx;
    font.bold = (style.bold < 0 ? fallback.bold : style.bold) != 0;
    font.italic = (style.italic < 0 ? fallback.italic : style.italic) != 0;
    return font;
}

bool NodeRasterizer::drawsAsGlyphs(const TextFieldNode& node)
{
    // Outlines are stroked paths, and a frame (border, background, underlines) is drawn
    // with Cairo under the glyphs: both need the picture.
    if (node.borderNode && !node.borderNode->paths.empty())
        return false;
    const TextStyle& fallback = *node.defaultStyle;
    for (const TextFieldNode::DrawItem& item : node.drawItems) {
        if ((item.piece.style ? *item.piece.style : fallback).stroke > 0)
            return false;
    }
    return true;
}

const GlyphRun* NodeRasterizer::prepareText(TextFieldNode& node, bool glyphs)
{
    if (glyphs && glyphQuads_ && drawsAsGlyphs(node)) {
        auto* run = dynamic_cast<GlyphRun*>(node.cachedDrawing.get());
        if (run && !node.displayDirty && run->generation == glyphs_.generation() && run->scaleX == scaleX_
            && run->scaleY == scaleY_) {
            // Glyph quads make a changing text cheap, but each glyph costs a quad every frame:
            // a text that has stopped changing is drawn as one picture until it changes again.
            if (++run->unchangedFrames < kFramesBeforePicture)
                return run;
            rasterizeText(node);
            return nullptr;
        }
        // A picture of the current text stands, whatever it was made for.
        if (!hasPicture(node) || node.displayDirty) {
            if (layOutGlyphs(node, laidOut_)) {
                if (!run) {
                    auto made = std::make_shared<GlyphRun>();
                    run = made.get();
                    node.cachedDrawing = std::move(made);
                }
                run->quads.swap(laidOut_);
                run->generation = glyphs_.generation();
                run->scaleX = scaleX_;
                run->scaleY = scaleY_;
                run->unchangedFrames = 0;
                node.displayDirty = 0;
                return run;
            }
            // A glyph found no room: the picture stands until the text changes.
            rasterizeText(node);
            return nullptr;
        }
    }
    if (node.displayDirty || !hasPicture(node))
        rasterizeText(node);
    return nullptr;
}

bool NodeRasterizer::layOutGlyphs(const TextFieldNode& node, std::vector<GlyphRun::Quad>& quads)
{
    quads.clear();
    // The same picture rasterizeText would make, pixel for pixel: every glyph lands on the
    // texels the whole text would have put it on, so the quads sample as that picture would.
    const DisplayRect b = node.displayBounds;
    if (!finite(b) || b.width <= 0 || b.height <= 0)
        return true;
    const TextPicture area = textPicture(b);
    if (area.empty())
        return true;
    const float side = area.side, sx = area.sx, sy = area.sy;
    const int32_t tw = area.width, th = area.height;
    const float unitX = b.width / float(tw), unitY = b.height / float(th); // node units per texel
    const TextStyle& fallback = *node.defaultStyle;
    for (const TextFieldNode::DrawItem& item : node.drawItems) {
        const TextStyle& style = item.piece.style ? *item.piece.style : fallback;
        const ItemFont font = selectItemFont(node, style, sx);
        if (!(font.size > 0) || item.piece.text.empty())
            continue;
        const std::shared_ptr<FontFace> face = fonts_.face(font.size, 0, font.bold, font.italic);
        if (!face)
            continue;
        const TextLayout& layout = layoutOf(face, item.piece.text);
        // The text's own picture, cut as the rasterizer cuts it.
        const double width = std::floor(layout.width()), height = face->lineHeight();
        if (!(width >= 1) || !(height >= 1))
            continue;
        const int32_t fw = int32_t(std::min(width, double(side))), fh = int32_t(std::min(height, double(side)));
        const int32_t left = int32_t(std::lround((item.x - b.x) * sx));
        const int32_t top = int32_t(std::lround((item.y - b.y) * sy - float(fh) / 2.0f));
        const int32_t clipLeft = std::max(0, left), clipRight = std::min(tw, left + fw);
        const int32_t clipTop = std::max(0, top), clipBottom = std::min(th, top + fh);
        if (clipRight <= clipLeft || clipBottom <= clipTop)
            continue;
        const uint32_t colour = style.textColour ? style.textColour : fallback.textColour;
        const uint32_t tint = (colour & 0xFFFFFF00u) | 0xFFu;
        for (const PlacedGlyph& placed : layout.glyphs()) {
            const double penX = double(left) + placed.x, penY = double(top) + face->ascent() + placed.y;
            const double pixelX = std::floor(penX), pixelY = std::floor(penY);
            const int32_t phaseX = std::clamp(int32_t((penX - pixelX) * 4), 0, 3);
            const int32_t phaseY = std::clamp(int32_t((penY - pixelY) * 4), 0, 3);
            const GlyphAtlas::Glyph* glyph = glyphs_.find(layout.runs()[placed.run], placed.glyph, phaseX, phaseY);
            if (!glyph)
                return false;
            if (!glyph->inked())
                continue;
            // The ink with the slot's clear frame: linear filtering at the edges reads what
            // the picture holds there.
            int32_t x0 = int32_t(pixelX) + glyph->left - 1, y0 = int32_t(pixelY) + glyph->top - 1;
            int32_t x1 = x0 + glyph->width + 2, y1 = y0 + glyph->height + 2;
            int32_t u = glyph->slot.x() - 1, v = glyph->slot.y() - 1;
            if (x0 < clipLeft)
                u += clipLeft - x0, x0 = clipLeft;
            if (y0 < clipTop)
                v += clipTop - y0, y0 = clipTop;
            x1 = std::min(x1, clipRight);
            y1 = std::min(y1, clipBottom);
            if (x1 <= x0 || y1 <= y0)
                continue;
            GlyphRun::Quad quad;
            quad.source.sx = float(u);
            quad.source.sy = float(v);
            quad.source.sw = float(x1 - x0);
            quad.source.sh = float(y1 - y0);
            quad.source.dx = b.x + float(x0) * unitX;
            quad.source.dy = b.y + float(y0) * unitY;
            quad.source.dw = float(x1 - x0) * unitX;
            quad.source.dh = float(y1 - y0) * unitY;
            quad.source.textureWidth = quad.source.textureHeight = float(TextureAtlas::kPageSide);
            quad.texture = glyph->slot.texture();
            quad.tint = glyph->colour ? 0xFFFFFFFFu : tint;
            quads.push_back(quad);
        }
    }
    return true;
}

} // namespace tolvan
