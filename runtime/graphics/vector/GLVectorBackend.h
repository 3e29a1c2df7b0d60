#pragma once
// The vector renderer's back end over the GL call layer. Fills, strokes, clips, text and
// image commands are recorded with their vertices, 16-bit indices and fragment uniforms and
// drawn at the flush: stencil-then-cover fills, stencil strokes, clips through an offscreen
// texture composited through the stencil of every clip on the stack. Consecutive fills or
// strokes with the same paint merge into one call when that cannot change the picture;
// consecutive convex fills of solid colours merge whatever their colours (the colour then
// rides on the vertices), and so do consecutive circles of one radius, each one quad whose
// coverage the fragment shader computes; consecutive image quads from one texture merge too.
// A large frame is drawn in parts as it grows (partDue), so that the GPU starts on it early.
// Main (GL) thread, with the target's GL context current.

#include "runtime/graphics/vector/VectorBackend.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

class GLVectorBackend final : public VectorBackend {
public:
    enum Flags : int32_t { FlagAntiAlias = 1, FlagStencilStrokes = 2, FlagDebug = 4 };

    // Null when the program cannot be built (the reason is logged). `targetStencil` is the
    // stencil renderbuffer the clip framebuffer shares with the target.
    static std::unique_ptr<GLVectorBackend> create(int32_t flags, bool screen, uint32_t targetFramebuffer,
                                                   uint32_t targetStencil);
    ~GLVectorBackend() override;

    bool edgeAntiAlias() const override { return flags_ & FlagAntiAlias; }
    int32_t createTexture(int32_t type, int32_t width, int32_t height, int32_t flags, const uint8_t* data) override;
    bool deleteTexture(int32_t id) override;
    bool updateTexture(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* data) override;
    bool textureSize(int32_t id, int32_t& width, int32_t& height) const override;
    void viewport(float width, float height, float devicePixelRatio) override;
    void cancel() override;
    void flush(bool flipY) override;
    // Past a few thousand quads, unless a clip recorded since the last flush is in force: its
    // layer is composited once, when the clip is popped or the frame ends.
    bool partDue() const override;
    void fill(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor, float fringe,
              const float* bounds, const VectorPath* paths, int32_t count) override;
    void stroke(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor, float fringe,
                float strokeWidth, const VectorPath* paths, int32_t count) override;
    bool fillCircle(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor, float cx,
                    float cy, float r) override;
    void clip(const CompositeOperation& op, const VectorPath* paths, int32_t count) override;
    void clipPop() override;
    void text(std::unique_ptr<TextCommand> command, const VectorPaint& paint, const VectorScissor& scissor) override;
    void image(std::unique_ptr<ImageQuad> command, const VectorPaint& paint, const VectorScissor& scissor) override;
    void triangles(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                   const VectorVertex* vertices, int32_t count) override;

    // Calls recorded since the last flush: what merging left.
    int32_t recordedCalls() const { return int32_t(calls_.size()); }
    // The GL texture of a texture id, 0 when unknown.
    uint32_t glTexture(int32_t id) const;

private:
    enum CallType : int32_t { CallNone = 0, CallFill = 1, CallConvexFill = 2, CallStroke = 3, CallTriangles = 4,
                              CallClipPush = 5, CallClipPop = 6, CallText = 7, CallImage = 8, CallCircles = 9 };
    struct Call {
        int32_t type = CallNone;
        int32_t image = 0; // texture id; for text and image calls the index of the command
        int32_t pathOffset = 0;
        int32_t pathCount = 0;
        int32_t coverOffset = -1; // six vertices of the cover pass
        int32_t uniformOffset = 0; // in blocks
        std::array<uint32_t, 4> blend{};
        int32_t vertexBase = 0; // indices count from here
        int32_t fanOffset = 0, fanCount = 0;
        int32_t stripOffset = 0, stripCount = 0;
        int32_t triangleOffset = 0, triangleCount = 0;
        // Too many vertices for 16-bit indices: drawn path by path without them.
        bool unindexed = false;
        int32_t program = ProgramGeneral;
        // Whether any path has an anti-aliased fringe; without one a solid call needs no
        // coverage in its shader.
        bool fringes = false;
        // Opaque solid colours drawn over with source-over and no fringe: what blending would
        // give is the source itself, so the call draws without blending.
        bool opaque = false;
        // Image quads whose texels all land on whole pixels one to one: sampled nearest.
        bool texelsOnPixels = false;
    };
    // ProgramSolidPlain is the solid one without edge coverage, for calls without fringes;
    // ProgramCircle covers each quad of a circles call by its distance from the centre.
    enum ProgramKind : int32_t { ProgramGeneral = 0, ProgramSolid = 1, ProgramImage = 2, ProgramSolidPlain = 3,
                                 ProgramCircle = 4, ProgramCount = 5 };
    struct ShaderProgram {
        uint32_t program = 0, vertexShader = 0, fragmentShader = 0;
        int32_t viewSize = -1, tex = -1, frag = -1, flipY = -1;
    };
    // The programs of one set of options, built once per GL context and shared by every
    // canvas drawing with it; deleted with the last holder (the context, as it goes).
    struct ProgramSet {
        ProgramSet() = default;
        ~ProgramSet();
        ProgramSet(const ProgramSet&) = delete;
        ProgramSet& operator=(const ProgramSet&) = delete;
        std::array<ShaderProgram, ProgramCount> programs {};
    };
    struct GLPath {
        int32_t fillOffset = 0, fillCount = 0;
        int32_t strokeOffset = 0, strokeCount = 0;
    };
    struct Texture {
        int32_t id = 0;
        uint32_t texture = 0;
        int32_t width = 0, height = 0;
        int32_t type = 0;
        int32_t flags = 0;
    };
    using UniformBlock = std::array<float, 44>;
    struct MergeReference {
        VectorPaint paint;
        CompositeOperation op;
        VectorScissor scissor;
        float fringe = 0;
        float strokeWidth = 0;
        float cover[4] = {0, 0, 0, 0};  // bounds of the fans, for the cover pass
        float extent[4] = {0, 0, 0, 0}; // bounds of everything drawn
        bool holes = false;             // a hole would cut paths merged with it
    };
    struct PendingCommand;
    struct ClipTarget {
        uint32_t framebuffer = 0;
        uint32_t texture = 0;
        int32_t width = 0, height = 0;
        bool active = false;
        bool dirty = false;
    };

    GLVectorBackend(int32_t flags, bool screen, uint32_t targetFramebuffer, uint32_t targetStencil);
    bool buildProgram();
    // One program with `options`; false (and nothing kept) when it does not build.
    static bool buildShaderProgram(ShaderProgram& built, const std::string& options);
    // The context's programs of these options, built when it has none yet; null when the
    // general program cannot be built.
    static std::shared_ptr<ProgramSet> buildProgramSet(const std::string& options);
    void useProgram(int32_t kind);
    void checkError(const char* step) const;
    const Texture* findTexture(int32_t id) const;
    Texture* findTexture(int32_t id);
    bool convertPaint(UniformBlock& block, const VectorPaint& paint, const VectorScissor& scissor, float width,
                      float fringe, float strokeThr) const;
    int32_t addUniformBlocks(int32_t count);
    // Adds the paths' fill and/or stroke vertices to the open call, or opens a new one.
    void recordPaths(int32_t type, const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                     float fringe, float strokeWidth, const VectorPath* paths, int32_t count);
    bool canMerge(int32_t type, const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                  float fringe, float strokeWidth, const float* extent, size_t vertexCount) const;
    void finishCall();
    void appendFanIndices(Call& call);
    // A convex fill's fans and fringes as one triangle list, path by path, so that a merged
    // call paints in the order its fills were made.
    void appendConvexIndices(Call& call);
    // The colour of the vertices added from here on; earlier ones without a colour are white.
    void colorVertices(size_t from, uint32_t color);
    void appendStripIndices(Call& call);
    void addCoverQuad(Call& call, const float* bounds);
    // A text or image call with its uniform block, not yet added.
    Call commandCall(int32_t type, int32_t shaderType, const VectorPaint& paint, const VectorScissor& scissor);
    // Adds a text or image quad to the call before it when that draws the same texture with the
    // same uniforms, or adds `call` for it.
    void recordQuad(Call call, const std::array<VectorVertex, 4>& corners, PendingCommand pending,
                    const VectorScissor& scissor);
    static bool sharesTexture(const PendingCommand& a, const PendingCommand& b);
    void ensureClipTarget();
    void addClipQuad();
    void resetRecording();

    void setBlend(const std::array<uint32_t, 4>& blend);
    void enableBlending(bool on);
    void setUniforms(int32_t uniformOffset, int32_t image);
    // The call's uniform block, unless the current program has it already.
    void uploadUniforms(int32_t uniformOffset);
    void setCulling(bool on);
    void bindTexture(uint32_t texture);
    void setVertexBase(int32_t base);
    void bindBuffers();
    void drawIndexed(uint32_t mode, int32_t offset, int32_t count);
    void drawFans(const Call& call);
    void drawStrips(const Call& call);
    void drawFill(const Call& call);
    void drawConvexFill(const Call& call);
    void drawStroke(const Call& call);
    void drawTriangles(const Call& call);
    void drawCircles(const Call& call);
    void drawClipPush(const Call& call);
    void drawClipPop();
    void drawCommand(const Call& call);
    void clearClipTarget();
    void resolveClip();
    // Marks the pixels inside every clip of the stack with stencil 0 on the bound target.
    void stencilClipStack();
    // A fill that takes pixels away (a clear) while a clip is active: onto the target itself.
    void drawReplacingUnderClip(const Call& call);

    int32_t flags_ = 0;
    bool screen_ = false;
    uint32_t targetFramebuffer_ = 0;
    uint32_t targetStencil_ = 0;
    uint32_t frontFace_ = 0;

    // The general program, and the fast ones where they built (program 0 otherwise).
    std::shared_ptr<ProgramSet> programSet_;
    std::array<ShaderProgram, ProgramCount>* programs_ = nullptr;
    int32_t currentProgram_ = ProgramGeneral;
    uint32_t vertexBuffer_ = 0, indexBuffer_ = 0;
    float view_[2] = {0, 0};

    std::vector<Texture> textures_;
    int32_t textureId_ = 0;

    std::vector<Call> calls_;
    std::vector<GLPath> paths_;
    std::vector<VectorVertex> vertices_;
    std::vector<uint32_t> colors_; // RGBA bytes per vertex, as far as any vertex has a colour
    uint32_t colorBuffer_ = 0;
    std::vector<uint16_t> indices_;
    std::vector<UniformBlock> uniforms_;
    std::vector<PendingCommand> commands_;
    int32_t openCall_ = -1; // the call whose indices are not written yet
    MergeReference merge_;

    ClipTarget clipTarget_;
    int32_t clipQuadOffset_ = -1;
    std::vector<Call> clipStack_;
    // Clips recorded since the last flush and not popped yet.
    int32_t recordedClips_ = 0;

    // Flush-time GL state, to skip repeated settings.
    uint32_t boundTexture_ = 0;
    std::array<uint32_t, 4> blend_{};
    bool blending_ = true;
    bool culling_ = true;
    // The uniform block each program was given last in this flush, -1 for none.
    std::array<int32_t, ProgramCount> uploaded_{};
    int32_t vertexBase_ = -1;
};

} // namespace tolvan
