#pragma once
// The shadow copy of one GL context's state. The GL call wrappers and the WebGL operations
// write into the current cache whatever state they set, so the runtime can ask what is bound
// or enabled without querying GL, restore its framebuffer and viewport after its own drawing,
// and keep the texture objects a script bound alive while they stay bound. It is never filled
// by reading GL back: it starts from the defaults of a fresh context. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace tolvan {

class NativeObject;

struct GLBox {
    int32_t x = 0, y = 0, width = -1, height = -1; // a negative size: none recorded yet
    bool operator==(const GLBox&) const = default;
};

struct GLVertexAttrib {
    bool enabled = false;
    int32_t size = 4;
    uint32_t type = 0x1406; // FLOAT
    bool normalized = false;
    int32_t stride = 0;
    uintptr_t offset = 0;
    uint32_t buffer = 0; // the array buffer bound when the pointer was set
};

class GLStateCache {
public:
    // Capabilities recorded in `enabled`, by index.
    enum Capability { Blend, CullFace, DepthTest, Dither, PolygonOffsetFill, SampleAlphaToCoverage,
                      SampleCoverage, ScissorTest, StencilTest, CapabilityCount };
    // Texture-reference slots per unit.
    enum TextureSlot { Slot2D, SlotCubeMap, Slot3D, Slot2DArray, SlotCount };

    // Reads the texture-unit limit of the current GL context.
    GLStateCache();
    ~GLStateCache();
    GLStateCache(const GLStateCache&) = delete;
    GLStateCache& operator=(const GLStateCache&) = delete;
    // The second construction step: reads the vertex-attribute limit of the current context.
    void buildVertexAttribs();

    // Makes this the cache the wrappers record into.
    void makeCurrent();

    // The index of a GL capability in `enabled`, or -1 when it is not recorded.
    static int capabilityIndex(uint32_t cap);

    // Recording: each after its GL call, with the values the call was given.
    void recordActiveTexture(uint32_t unit);
    void recordBindTexture(uint32_t target, uint32_t texture);
    void recordBindBuffer(uint32_t target, uint32_t buffer);
    void recordDeleteBuffer(uint32_t buffer);
    void recordBindFramebuffer(uint32_t framebuffer) { this->framebuffer = framebuffer; }
    void recordBindRenderbuffer(uint32_t renderbuffer) { this->renderbuffer = renderbuffer; }
    void recordUseProgram(uint32_t program) { this->program = program; }
    void recordEnable(uint32_t cap, bool on);
    void recordBlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha);
    void recordStencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask);
    void recordStencilMaskSeparate(uint32_t face, uint32_t mask);
    void recordStencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass);
    void recordClearColor(float r, float g, float b, float a) { clearColor = {r, g, b, a}; }
    void recordColorMask(bool r, bool g, bool b, bool a) { colorMask = {r, g, b, a}; }
    void recordScissor(int32_t x, int32_t y, int32_t w, int32_t h) { scissorBox = {x, y, w, h}; }
    void recordViewport(int32_t x, int32_t y, int32_t w, int32_t h) { viewportBox = {x, y, w, h}; }
    void recordCullFace(uint32_t mode) { cullFaceMode = mode; }
    void recordFrontFace(uint32_t mode) { frontFace = mode; }
    void recordVertexAttribArray(uint32_t index, bool on);
    void recordVertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,
                                   uintptr_t offset);
    void recordFlipY(bool on) { flipY = on; }

    // Counted texture references (WebGL textures): the object bound last on the active unit,
    // by the target of the last texture binding; other targets hold nothing.
    void holdBoundTexture(NativeObject* texture);
    void dropTextureEverywhere(NativeObject* texture);
    NativeObject* heldTexture(int unit, TextureSlot slot) const;
    // Every unit at or past this one holds no texture (the units a draw's checks need visit).
    int32_t heldUnitBound() const { return heldUnitBound_; }

    uint32_t activeUnit = 0;
    uint32_t arrayBuffer = 0;
    uint32_t elementArrayBuffer = 0;
    uint32_t framebuffer = 0;
    uint32_t renderbuffer = 0;
    int32_t textureTarget = 0;
    uint32_t texture = 0;
    uint32_t program = 0;
    std::array<bool, CapabilityCount> enabled{false, false, false, true, false, false, false, false, false};
    uint32_t blendSrcRGB = 1, blendSrcAlpha = 1, blendDstRGB = 0, blendDstAlpha = 0;
    uint32_t stencilFuncFront = 0x0207, stencilFuncBack = 0x0207; // ALWAYS
    int32_t stencilRefFront = 0, stencilRefBack = 0;
    uint32_t stencilValueMaskFront = 0xFFFFFFFF, stencilValueMaskBack = 0xFFFFFFFF;
    uint32_t stencilWriteMaskFront = 0xFFFFFFFF, stencilWriteMaskBack = 0xFFFFFFFF;
    uint32_t stencilFailFront = 0x1E00, stencilFailBack = 0x1E00; // KEEP
    uint32_t stencilZFailFront = 0x1E00, stencilZFailBack = 0x1E00;
    uint32_t stencilZPassFront = 0x1E00, stencilZPassBack = 0x1E00;
    std::array<float, 4> clearColor{0, 0, 0, 0};
    std::array<bool, 4> colorMask{true, true, true, true};
    GLBox scissorBox;
    GLBox viewportBox;
    int32_t vertexAttribCount = 0;
    std::vector<GLVertexAttrib> vertexAttribs;
    uint32_t cullFaceMode = 0x0405; // BACK
    uint32_t frontFace = 0x0901;    // CCW
    int32_t packAlignment = 4;
    int32_t unpackAlignment = 4;
    bool flipY = false;
    int32_t textureUnitCount = 0;

private:
    using TextureRefs = std::array<NativeObject*, SlotCount>;
    void store(NativeObject*& slot, NativeObject* texture);
    std::vector<TextureRefs> textureRefs_;
    int32_t heldUnitBound_ = 0;
};

// The cache the wrappers record into; null before the first context was made current.
GLStateCache* currentStateCache();

} // namespace tolvan
