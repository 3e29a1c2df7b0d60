#pragma once
// Rasterises text and graphics nodes into their textures when they are dirty, and measures
// text for layout. Fills, gradients and strokes of graphics paths are drawn with Cairo; text
// runs with the runtime's text rasterizer (fontconfig faces, per-character fallback). Both
// end as premultiplied RGBA uploaded to the node's NodeTexture, in the shared atlas when small
// enough. Plain filled text is laid out as glyph quads from a glyph atlas instead, each glyph
// where the whole-text picture would have put its pixels; text with an outline, a border, a
// background or underlines keeps the whole picture. Main (GL) thread only.

#include "runtime/graphics/displaylist/DisplayRect.h"
#include "runtime/graphics/displaylist/render/GlyphAtlas.h"
#include "runtime/graphics/displaylist/render/GlyphRun.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/displaylist/render/RasterScratch.h"
#include "runtime/graphics/displaylist/render/TextureAtlas.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

class FontFace;
class GraphicsNode;
class TextLayout;
class TextFieldNode;
struct TextStyle;

class NodeRasterizer {
public:
    // `customFonts` (family to font file) belongs to the display list and outlives this: only
    // its files are read as fonts, whatever a family name says.
    explicit NodeRasterizer(const std::map<std::string, std::string>& customFonts);
    ~NodeRasterizer();
    NodeRasterizer(const NodeRasterizer&) = delete;
    NodeRasterizer& operator=(const NodeRasterizer&) = delete;

    // The canvas scale the textures are made at (texture pixels per node unit).
    void setScale(float sx, float sy);
    // The longest side a picture gets besides the device's limit: that of what the frames
    // show, as a picture larger than that shows no more of itself. 0 for none. `screen` is
    // how many pixels the frames show: the picture of a drawing that scrolls holds four of
    // them at most (0: no more than a still drawing's).
    void setPictureLimit(float side, float screen);

    // Before each frame's walk: lets the glyph atlas start afresh when it ran full.
    void beginFrame() { glyphs_.beginFrame(); }
    // After each frame's walk, before its commands run: the pictures' memory goes unless
    // pictures keep coming (RasterScratch).
    void endFrame()
    {
        scratch_.frameEnded();
        blockScratch_.frameEnded();
    }
    // Whether plain text draws as glyph quads (on by default); off, all text is pictures.
    void setGlyphQuads(bool on) { glyphQuads_ = on; }

    // True when a texture was made; false leaves the node's texture invalid (nothing drawn).
    bool rasterizeText(TextFieldNode& node);
    // Frames a text drawn from glyph quads stays unchanged before it is drawn as a picture.
    static constexpr int32_t kFramesBeforePicture = 30;

    // Brings a text node's drawing up to date and answers its glyph quads, or null when it is
    // drawn as a whole picture (then made by rasterizeText if dirty or missing): when `glyphs`
    // is false (a filter reads the node's texture), when glyph quads are off, when the node has
    // an outline, a border, a background or underlines, when a glyph found no room, or when the
    // text has not changed for kFramesBeforePicture frames.
    const GlyphRun* prepareText(TextFieldNode& node, bool glyphs);
    // Brings a graphics node's picture up to date for a frame whose target shows `view` of the
    // node's space (node units, reaching past the bounds where the node does not fill the
    // target; some of the bounds in it). The last picture serves while the drawing has not
    // changed and it holds all of the bounds in view at no fewer texels per unit than a new
    // one would have (a drawing that draws nothing needs none until it changes). Else a
    // new one is made: all of the bounds at the canvas scale when they fit the picture limit;
    // else the part in view, at no more texels per unit than the canvas scale and no more than
    // put the view in the limit, with as much around it as the limit leaves room for, so that
    // a little movement needs no new picture. When the last picture is left only because the
    // view moved out of it (the drawing unchanged, its texels still fine enough), the node is
    // scrolling: the new picture, at the same texels per unit, holds the view grown alike each
    // way to four screens of texels (twice each way for a view of the screen's shape), within
    // the largest texture, so that a scroll of a few pixels a frame pictures it again seldom.
    // A still drawing keeps the smaller picture, and one that changed since its last picture
    // (drawn anew, as an animated page does each frame) none around what is in view: it is
    // pictured again as it changes, whatever room it had. Room to move is had only while
    // the page's pictures, the new one with it, hold no more than pictureBudget(): past it,
    // the picture of a drawing larger than the limit holds only the part in view, cut on
    // whole texels, and many large drawings each partly in view hold no more than they show.
    // A drawing that draws nothing, or whose picture cannot be made, gives its texture back.
    // Past the budget, a drawing larger than the limit whose view moved out of its picture
    // (unchanged, its texels still as fine) keeps what the picture holds of what shows now:
    // the picture is wrapped (NodeTexture::makeWrapped), and only the texels newly shown are
    // drawn and uploaded, so that a drawing moved or scaled a little each frame costs the
    // strips it uncovers, and a whole picture only when what shows outgrew its texture. The
    // texture holds what shows and one texel around, and may hold up to a quarter more each
    // way (and 128 texels), so as not to be made again each time what shows grows or shrinks
    // a little; a strip uncovered is drawn on into that slack, so that the next frames of a
    // drawing that keeps moving or growing that way find theirs drawn. Within
    // the budget, a drawing of which a part shows is wrapped from its first picture on when a
    // still drawing's room would hold more than what shows: the room would cost a new
    // texture's and fresh memory's page faults before it is needed, and a wrapped picture
    // follows a move without it. A wrapped picture stays wrapped as the drawing moves, within
    // the budget too. `plain` is false when a filter reads the picture: it then holds what
    // shows only. `unitPixelsX` and `unitPixelsY` are how many of the target's pixels a unit
    // of the node spans along its x and y (0: not known): the part in view of a drawing
    // scaled down is pictured at no more texels per unit than that, as what it shows needs.
    // A wrapped picture keeps its texels per unit while they are as fine as that and no more
    // than kFinerTexels finer (and what shows fits its texture at them), so that a drawing
    // that shrinks draws only the edges coming into view, and is pictured afresh, into the
    // same texture, once in many frames; its texture has room for that. Past the budget, a
    // wrapped picture that does not show is given back.
    void prepareGraphics(GraphicsNode& node, const DisplayRect& view, bool plain = true, float unitPixelsX = 0,
                         float unitPixelsY = 0);
    // How much finer than a new picture's a wrapped picture's texels may be and still serve: a
    // drawing that shrinks (or grows, while coarser than the canvas) keeps its texels, and
    // draws only the edges it uncovers, for as many frames as it takes to scale by this.
    static constexpr double kFinerTexels = 1.25;
    // A graphics node the frame does not show (out of view, or drawing nothing): the picture
    // of a drawing that changed since is given back; an unchanged one's is kept for when it
    // shows again, but for a wrapped one past the budget, which is given back too and
    // pictured afresh when the drawing shows again.
    void unshownGraphics(GraphicsNode& node);
    // Texels of all the pictures of text and graphics made so far: what rasterising has cost.
    uint64_t rasterizedTexels() const { return rasterizedTexels_; }
    // How many pictures, and pieces of wrapped ones, were drawn so far: each costs a surface,
    // the replay of its drawing's paths and an upload, however few its texels.
    uint64_t pictureDraws() const { return pictureDraws_; }
    // What the page's pictures hold now, kept by their textures (a texture that outlives
    // this still gives its count back).
    const std::shared_ptr<PictureLedger>& pictures() const { return pictures_; }
    // The texels the page's pictures may hold with room to move: the offscreen passes' budget
    // for the screen that setPictureLimit gave, or the one set here (0: theirs again), as a
    // model of the budget sets a few screens' worth of a small screen.
    double pictureBudget() const;
    void setPictureBudget(double texels) { budget_ = std::isfinite(texels) && texels > 0 ? texels : 0; }

    float measure(const std::string& text, const std::string& family, bool bold, bool italic, float size);
    int cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size);
    // The width of every prefix of `text`, shaped once (TextMeasure::prefixWidthsOf).
    void prefixWidths(std::string_view text, const std::string& family, bool bold, bool italic, float size,
                      std::vector<float>& out);

private:
    int32_t maxSide();
    // The layout of `text` in `face`, shaped again only when it is not among the last few:
    // a changed text is measured for its lines and then laid out as glyphs, in one go.
    const TextLayout& layoutOf(const std::shared_ptr<FontFace>& face, const std::string& text);
    static bool drawsAsGlyphs(const TextFieldNode& node);
    // A text node's picture over bounds `b`: its scale in texels per node unit, clamped so that
    // no side passes the texture limit `side`, and its size in texels.
    struct TextPicture {
        float side = 0;
        float sx = 1;
        float sy = 1;
        int32_t width = 0;
        int32_t height = 0;
        bool empty() const { return width < 1 || height < 1; }
    };
    TextPicture textPicture(const DisplayRect& b);
    // A graphics node's picture for `view`: what of the node it holds and its size in texels.
    // The part in view of a drawing larger than the picture limit has around it none of the
    // room, a still drawing's (the limit each way) or a scrolling one's.
    enum class Room { None, Still, Scroll };
    struct GraphicsPicture {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        int32_t texelsX = 0;
        int32_t texelsY = 0;
        // Its texels per unit, its first texel counted from the node's top-left, and the
        // texels of the whole node, at those texels per unit.
        double perUnitX = 0;
        double perUnitY = 0;
        int64_t firstX = 0;
        int64_t firstY = 0;
        int64_t totalX = 0;
        int64_t totalY = 0;
    };
    // Texels per unit along each side of a part in view, 0 for those a new picture would have.
    struct PerUnit {
        double x;
        double y;
    };
    GraphicsPicture graphicsPicture(const GraphicsNode& node, const DisplayRect& view, Room room = Room::Still,
                                    const PerUnit& keep = PerUnit{0, 0});
    // The texels per unit the picture of a drawing whose wrapped picture no longer serves is
    // to have: the wrapped picture's own, while they are at least as fine as a new one's and
    // no more than kFinerTexels finer; of a drawing that outgrew them, kFinerTexels times a
    // new one's (within the canvas scale), so that it grows on into them. None ({}) otherwise,
    // and along a side that a picture holds whole.
    PerUnit keptTexels(const GraphicsNode& node, const NodeTexture& texture, const DisplayRect& view);
    // How a graphics node's picture fits a frame whose target shows `view` of it: it serves, the
    // view left it (it holds what it held as finely as needed, but not all that shows), the
    // drawing changed since, or it is stale (there is none, or its texels are too coarse).
    enum class PictureFit { Serves, ViewLeft, Changed, Stale };
    PictureFit graphicsPictureFit(const GraphicsNode& node, const DisplayRect& view, bool plain);
    // Whether textures of any size may repeat (a wrapped picture's sampling).
    bool wrapsTextures();
    // Brings the wrapped picture in `texture` to hold `part` (a picture with no room), drawing
    // only what it lacks; false when it cannot be wrapped, or a piece could not be drawn.
    bool moveWrapped(GraphicsNode& node, NodeTexture& texture, const GraphicsPicture& part);
    // Draws the texels [left, right) x [top, bottom) of `grid` into the wrapped texture.
    bool drawWrapped(const GraphicsNode& node, NodeTexture& texture, const NodeTexture::Held& grid,
                     const GraphicsPicture& part, int64_t left, int64_t top, int64_t right, int64_t bottom);
    struct ItemFont {
        float size = 0; // texels; 0 for an item that draws nothing
        bool bold = false;
        bool italic = false;
    };
    // The font of a text item in `style` at scale `sx`, its family made the current one.
    ItemFont selectItemFont(const TextFieldNode& node, const TextStyle& style, float sx);
    // False when a glyph found no room; `run` is then incomplete.
    bool layOutGlyphs(const TextFieldNode& node, std::vector<GlyphRun::Quad>& quads);

    const std::map<std::string, std::string>& customFonts_;
    TextRenderer fonts_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    int32_t maxSide_ = 0;
    int32_t pictureLimit_ = 0;
    double screenPixels_ = 0;
    double budget_ = 0; // 0: the passes'
    // The target's pixels a unit of the node spans, of the prepareGraphics under way (0: not known).
    double unitPixelsX_ = 0;
    double unitPixelsY_ = 0;
    TextureAtlas atlas_;
    GlyphAtlas glyphs_;
    RasterScratch scratch_; // what each picture is drawn in
    std::vector<GlyphRun::Quad> laidOut_; // kept for its capacity
    struct RecentLayout {
        std::shared_ptr<FontFace> face;
        std::string text; // what the layout reads
        std::unique_ptr<TextLayout> layout;
    };
    std::array<RecentLayout, 4> recent_;
    size_t nextRecent_ = 0;
    bool glyphQuads_ = true;
    uint64_t rasterizedTexels_ = 0;
    uint64_t pictureDraws_ = 0;
    int wraps_ = -1; // unknown until the first wrapped picture
    // What a wrapped picture's blocks are uploaded from: kept as the pictures' memory is, so
    // that a whole picture a frame does not fault in fresh pages for its copy each time.
    RasterScratch blockScratch_;
    std::shared_ptr<PictureLedger> pictures_ = std::make_shared<PictureLedger>();
};

} // namespace tolvan
