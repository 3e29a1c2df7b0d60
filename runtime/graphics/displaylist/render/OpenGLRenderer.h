#pragma once
// The GL half of the display list's renderer: replays the render-command buffer on the screen
// GL context at the end of each frame and at each mid-frame flush, and makes the textures of
// bitmap data on first draw.

#include "runtime/graphics/displaylist/render/Renderer.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tolvan {

class BitmapDataRecord;
class CustomImageStore;
class DisplayList;
class GLContext;
class ShaderProgramCache;

// Decoded RGBA pixels of an image of the runtime's image registry, premultiplied by the
// loader; false when no such image exists.
using ImagePixelsLoader =
    std::function<bool(int32_t imageId, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba)>;

class OpenGLRenderer : public Renderer {
public:
    // `screen` must be current whenever the renderer is used.
    OpenGLRenderer(GLContext& screen, DisplayList& displayList, ImagePixelsLoader images);
    ~OpenGLRenderer() override;

    void resize(float width, float height) override;
    // All of the active render buffer while there is one: the frames land there.
    DisplayRect rootView() const override;
    void setViewport(float width, float height);
    // Render buffer `id` (>= 1), sized to width x height, becomes where frames draw; any other
    // id, or one that names no render buffer, gives the screen back.
    void activeBuffer(int32_t id, float width, float height);
    // RGBA rows of the bound framebuffer, bottom row first.
    void getPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size);
    // Keeps compressed image data until a custom-image bitmap data first draws it; the new id,
    // or -1 for data that cannot be an image.
    int32_t addCustomImage(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t mipmaps,
                           uint32_t format);

protected:
    void executeRenderCommands() override;

private:
    class Program;
    class Texture;
    class Target;
    // A texture or viewport side the renderer derives: NaN and infinities as 1, and at most
    // the device's largest texture, past which one warning names the size asked for.
    float clampedSide(float requested, float otherSide);
    // Sizes a render buffer (0 becomes 3), making its texture and framebuffer on first use.
    Target* resizeRenderBuffer(int32_t id, float width, float height);
    Target* targetOf(int32_t id);
    // The render buffer a bitmap data draws from, when that is its source and it has a texture.
    Target* renderBufferSourceOf(int32_t bitmapDataId);
    // The bitmap data's texture, made on first use; null when it has none.
    Texture* textureOf(int32_t bitmapDataId);
    // How a draw may be made cheaper without changing a pixel.
    struct DrawShortcuts {
        // Every quad maps whole texels one to one onto whole pixels, upright: the nearest
        // texel is what linear filtering gives at each pixel centre.
        bool nearest = false;
        // Opaque texels at alpha 1 under the normal blend: blending keeps the source as is.
        bool unblended = false;
        bool operator==(const DrawShortcuts&) const = default;
    };
    DrawShortcuts shortcutsFor(const Texture& texture, int32_t indexCount, int32_t offset) const;
    // Default-program draws join the one before them when they continue its indices with the
    // same texture (quads of one bitmap data, texts and drawings in the shared atlas) and the
    // same shortcuts; the joined draw goes to GL before any other command runs.
    void draw(uint32_t texture, int32_t indexCount, int32_t offset, DrawShortcuts shortcuts);
    void flushDraw();
    void drawNow(uint32_t texture, int32_t indexCount, int32_t offset, DrawShortcuts shortcuts);
    // Sets the bound `texture` to sample the nearest texel or linearly.
    void sampleNearest(uint32_t texture, bool nearest);
    // Puts the texture filters and the blending that the shortcuts changed back.
    void endShortcuts();
    // Through the program of the filter with that id; nothing for an unknown filter, a type
    // without a program, or a program that failed to build.
    void drawFiltered(uint32_t texture, int32_t indexCount, int32_t offset, int32_t filterId, float textureWidth,
                      float textureHeight);
    // Glyph quads of an atlas page, tinted by `tint` (RGBA).
    void drawGlyphs(uint32_t texture, int32_t indexCount, int32_t offset, uint32_t tint);
    Texture* customImageTexture(BitmapDataRecord& data);
    void uploadFixedIndices();
    void uploadVertices(const float* data, intptr_t bytes);
    void pointAttributesAtVertices();
    void bindScreen();

    GLContext& screen_;
    DisplayList& displayList_;
    ImagePixelsLoader images_;
    std::unique_ptr<Program> program_;
    // Vertex stores of the segments of a frame, a set for even and one for odd presented frames:
    // a segment never writes over vertices that a draw of this frame, or of the frame the driver
    // may still be drawing, reads. A store keeps its storage and is written again two frames on.
    struct VertexStore {
        uint32_t name = 0;
        intptr_t bytes = 0;
    };
    static constexpr size_t kMaxStoresPerFrame = 8;
    std::array<std::vector<VertexStore>, 2> vertexStores_;
    uint64_t storeFrame_ = 0;
    size_t nextStore_ = 0;
    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    float viewportWidth_ = 2;
    float viewportHeight_ = 2;
    bool fixedIndices_ = false;
    uint32_t pendingTexture_ = 0;
    int32_t pendingOffset_ = 0;
    int32_t pendingCount_ = 0;
    DrawShortcuts pendingShortcuts_;
    // The vertices of the segment the commands draw now; null in index mode.
    const float* segmentVertices_ = nullptr;
    // Textures sampling the nearest texel until the end of the pass, and whether a shortcut
    // turned blending off.
    std::vector<uint32_t> nearestTextures_;
    bool blendingOff_ = false;
    // The render buffer bound as framebuffer, by id: a script may release it between frames,
    // and a pointer kept across that would name freed GL objects.
    int32_t boundId_ = 0;
    std::unique_ptr<ShaderProgramCache> programs_;
    std::unique_ptr<CustomImageStore> customImages_;
    // By id: a released render buffer simply stops being the target.
    int32_t activeId_ = 0;
};

} // namespace tolvan
