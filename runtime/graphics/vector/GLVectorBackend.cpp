#include "runtime/graphics/vector/GLVectorBackend.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/LinearTexture.h"
#include "runtime/graphics/vector/TextCommand.h"
#include "runtime/graphics/vector/TextTexture.h"
#include "runtime/graphics/vector/VectorShaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tolvan {

struct GLVectorBackend::PendingCommand {
    std::shared_ptr<const TextTexture> text;
    std::unique_ptr<ImageQuad> image;
};

namespace {

namespace vs = vectorshaders;

// 16-bit indices count from a call's first vertex, so one call spans at most this many.
constexpr size_t kMaxCallVertices = 65536;
constexpr int kCoverVertices = 6;
// Vertices recorded before a part of the frame is drawn (a quad has four): on llvmpipe, parts
// of about 2,000 quads let the rasterizer threads start early without their set-up outweighing
// the overlap. On the canvas-heavy bench half of this did as well, a quarter came out slower
// and twice this gained less.
constexpr size_t kPartVertices = 8192;

constexpr std::array<uint32_t, 4> kSourceOver{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

uint32_t glBlendFactor(int32_t factor)
{
    struct Row {
        int32_t bit;
        uint32_t gl;
    };
    static constexpr Row rows[] = {
        {BlendZero, GL_ZERO},
        {BlendOne, GL_ONE},
        {BlendSrcColor, GL_SRC_COLOR},
        {BlendOneMinusSrcColor, GL_ONE_MINUS_SRC_COLOR},
        {BlendDstColor, GL_DST_COLOR},
        {BlendOneMinusDstColor, GL_ONE_MINUS_DST_COLOR},
        {BlendSrcAlpha, GL_SRC_ALPHA},
        {BlendOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
        {BlendDstAlpha, GL_DST_ALPHA},
        {BlendOneMinusDstAlpha, GL_ONE_MINUS_DST_ALPHA},
        {BlendSrcAlphaSaturate, GL_SRC_ALPHA_SATURATE},
    };
    for (const Row& row : rows) {
        if (row.bit == factor)
            return row.gl;
    }
    return GL_INVALID_ENUM;
}

std::array<uint32_t, 4> blendFactors(const CompositeOperation& op)
{
    const std::array<uint32_t, 4> blend{glBlendFactor(op.srcRGB), glBlendFactor(op.dstRGB), glBlendFactor(op.srcAlpha),
                                        glBlendFactor(op.dstAlpha)};
    if (std::find(blend.begin(), blend.end(), uint32_t(GL_INVALID_ENUM)) != blend.end())
        return kSourceOver;
    return blend;
}

bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

void storeMatrix(float* slots, const VectorTransform& t)
{
    // Column-major 3x3, one column per vec4.
    const float values[12] = {t[0], t[1], 0, 0, t[2], t[3], 0, 0, t[4], t[5], 1, 0};
    std::copy(std::begin(values), std::end(values), slots);
}

void storeColor(float* slot, const VectorColor& color)
{
    slot[0] = color.r * color.a;
    slot[1] = color.g * color.a;
    slot[2] = color.b * color.a;
    slot[3] = color.a;
}

float* slot(std::array<float, 44>& block, int index) { return block.data() + index * 4; }

// A block of no paint and no scissor, of one shader type.
void plainBlock(std::array<float, 44>& block, int type)
{
    block.fill(0.0f);
    std::fill_n(slot(block, vs::ScissorExtScale), 4, 1.0f);
    slot(block, vs::StrokeTypes)[1] = -1.0f;
    slot(block, vs::StrokeTypes)[3] = float(type);
}

void growBounds(float* bounds, const VectorVertex* vertices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        bounds[0] = std::min(bounds[0], vertices[i].x);
        bounds[1] = std::min(bounds[1], vertices[i].y);
        bounds[2] = std::max(bounds[2], vertices[i].x);
        bounds[3] = std::max(bounds[3], vertices[i].y);
    }
}

bool overlaps(const float* a, const float* b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

// A colour as a vertex colour: premultiplied, as the paint's colour would be; little-endian
// bytes R, G, B, A.
uint32_t vertexColor(const VectorColor& c)
{
    auto byte = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.r * c.a) | byte(c.g * c.a) << 8 | byte(c.b * c.a) << 16 | byte(c.a) << 24;
}

GLuint compileShader(GLenum type, const std::string& source, const char* stage)
{
    std::string failure;
    const uint32_t shader = gl::buildShader(type, source.c_str(), failure);
    if (shader == 0)
        runtimeLog(LogLevel::Error, "Shader %s/%s error:\n%s", "shader", stage, failure.c_str());
    return shader;
}

} // namespace

std::unique_ptr<GLVectorBackend> GLVectorBackend::create(int32_t flags, bool screen, uint32_t targetFramebuffer,
                                                         uint32_t targetStencil)
{
    std::unique_ptr<GLVectorBackend> backend(new GLVectorBackend(flags, screen, targetFramebuffer, targetStencil));
    if (!backend->buildProgram())
        return nullptr;
    return backend;
}

GLVectorBackend::GLVectorBackend(int32_t flags, bool screen, uint32_t targetFramebuffer, uint32_t targetStencil)
    : flags_(flags), screen_(screen), targetFramebuffer_(targetFramebuffer), targetStencil_(targetStencil),
      frontFace_(screen ? GL_CCW : GL_CW)
{
}

GLVectorBackend::~GLVectorBackend()
{
    resetRecording();
    if (vertexBuffer_)
        gl::deleteBuffers(vertexBuffer_);
    if (indexBuffer_)
        gl::deleteBuffers(indexBuffer_);
    if (colorBuffer_)
        gl::deleteBuffers(colorBuffer_);
    for (const Texture& texture : textures_) {
        if (texture.texture && !(texture.flags & ImageNoDelete))
            gl::deleteTextures(texture.texture);
    }
    if (clipTarget_.framebuffer)
        gl::deleteFramebuffers(clipTarget_.framebuffer);
    if (clipTarget_.texture)
        gl::deleteTextures(clipTarget_.texture);
}

void GLVectorBackend::checkError(const char* step) const
{
#ifndef NDEBUG
    if (!(flags_ & FlagDebug))
        return;
    const uint32_t error = gl::getError();
    if (error != GL_NO_ERROR)
        runtimeLog(LogLevel::Error, "Error %08x after %s", error, step);
#else
    (void)step;
#endif
}

bool GLVectorBackend::buildShaderProgram(ShaderProgram& built, const std::string& options)
{
    const std::string header = vs::kHeader;
    ShaderProgram made;
    made.vertexShader = compileShader(GL_VERTEX_SHADER, header + options + vs::kVertexBody, "vert");
    made.fragmentShader = compileShader(GL_FRAGMENT_SHADER, header + options + vs::kFragmentBody, "frag");
    int32_t status = 0;
    if (made.vertexShader && made.fragmentShader) {
        made.program = gl::createProgram();
        gl::attachShader(made.program, made.vertexShader);
        gl::attachShader(made.program, made.fragmentShader);
        gl::bindAttribLocation(made.program, 0, "vertex");
        gl::bindAttribLocation(made.program, 1, "tcoord");
        gl::bindAttribLocation(made.program, 2, "vcolor");
        gl::linkProgram(made.program);
        gl::getProgramiv(made.program, GL_LINK_STATUS, &status);
        if (status != GL_TRUE)
            runtimeLog(LogLevel::Error, "Program %s error:\n%s", "shader", gl::getProgramInfoLog(made.program).c_str());
    }
    if (status != GL_TRUE) {
        if (made.program)
            gl::deleteProgram(made.program);
        if (made.vertexShader)
            gl::deleteShader(made.vertexShader);
        if (made.fragmentShader)
            gl::deleteShader(made.fragmentShader);
        return false;
    }
    made.viewSize = gl::getUniformLocation(made.program, "viewSize");
    made.tex = gl::getUniformLocation(made.program, "tex");
    made.frag = gl::getUniformLocation(made.program, "frag");
    made.flipY = gl::getUniformLocation(made.program, "flipY");
    built = made;
    return true;
}

GLVectorBackend::ProgramSet::~ProgramSet()
{
    for (const ShaderProgram& built : programs) {
        if (built.program)
            gl::deleteProgram(built.program);
        if (built.vertexShader)
            gl::deleteShader(built.vertexShader);
        if (built.fragmentShader)
            gl::deleteShader(built.fragmentShader);
    }
}

std::shared_ptr<GLVectorBackend::ProgramSet> GLVectorBackend::buildProgramSet(const std::string& options)
{
    // Compiling and linking five programs costs a new canvas tens of milliseconds: they are
    // built once for the context (and its share group's objects) and kept with it.
    GLContextBase* context = currentGLContext();
    std::shared_ptr<void> unshared;
    std::shared_ptr<void>& slot = context ? context->sharedResource("vector programs:" + options) : unshared;
    if (slot)
        return std::static_pointer_cast<ProgramSet>(slot);
    auto set = std::make_shared<ProgramSet>();
    auto& programs = set->programs;
    if (!buildShaderProgram(programs[ProgramGeneral], options))
        return nullptr;
    // Without a fast program its calls take the general one.
    buildShaderProgram(programs[ProgramSolid], options + vs::kFastSolid);
    buildShaderProgram(programs[ProgramImage], options + vs::kFastImage);
    buildShaderProgram(programs[ProgramCircle], options + vs::kFastCircle);
    const bool screen = options.find(vs::kScreenTarget) != std::string::npos;
    buildShaderProgram(programs[ProgramSolidPlain], std::string(screen ? vs::kScreenTarget : "") + vs::kFastSolid);
    slot = set;
    return set;
}

bool GLVectorBackend::buildProgram()
{
    checkError("init");
    std::string options = (flags_ & FlagAntiAlias) ? vs::kEdgeAntiAlias : "";
    if (screen_)
        options += vs::kScreenTarget;
    programSet_ = buildProgramSet(options);
    if (!programSet_)
        return false;
    programs_ = &programSet_->programs;
    checkError("uniform locations");
    vertexBuffer_ = gl::genBuffers();
    indexBuffer_ = gl::genBuffers();
    colorBuffer_ = gl::genBuffers();
    checkError("create done");
    return vertexBuffer_ != 0 && indexBuffer_ != 0 && colorBuffer_ != 0;
}

// Textures

const GLVectorBackend::Texture* GLVectorBackend::findTexture(int32_t id) const
{
    if (id == 0)
        return nullptr;
    for (const Texture& texture : textures_) {
        if (texture.id == id)
            return &texture;
    }
    return nullptr;
}

GLVectorBackend::Texture* GLVectorBackend::findTexture(int32_t id)
{
    return const_cast<Texture*>(static_cast<const GLVectorBackend*>(this)->findTexture(id));
}

uint32_t GLVectorBackend::glTexture(int32_t id) const
{
    const Texture* texture = findTexture(id);
    return texture ? texture->texture : 0;
}

int32_t GLVectorBackend::createTexture(int32_t type, int32_t width, int32_t height, int32_t flags, const uint8_t* data)
{
    if ((type != TextureAlpha && type != TextureRgba) || width < 1 || height < 1)
        return 0;
    const uint32_t name = gl::genTextures();
    if (name == 0)
        return 0;
    // ES 2 samples non-power-of-two textures only clamped and without mip-maps.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        if (flags & (ImageRepeatX | ImageRepeatY)) {
            runtimeLog(LogLevel::Warning, "Repeat X/Y is not supported for non power-of-two textures (%d x %d)", width,
                       height);
            flags &= ~(ImageRepeatX | ImageRepeatY);
        }
        if (flags & ImageGenerateMipmaps) {
            runtimeLog(LogLevel::Warning, "Mip-maps is not support for non power-of-two textures (%d x %d)", width,
                       height);
            flags &= ~ImageGenerateMipmaps;
        }
    }
    gl::bindTexture(GL_TEXTURE_2D, name);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (type == TextureRgba)
        gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    else
        gl::texImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
    const bool nearest = flags & ImageNearest;
    if (flags & ImageGenerateMipmaps)
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    else
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & ImageRepeatX) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & ImageRepeatY) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (flags & ImageGenerateMipmaps)
        gl::generateMipmap(GL_TEXTURE_2D);
    checkError("create tex");
    gl::bindTexture(GL_TEXTURE_2D, 0);

    Texture texture{++textureId_, name, width, height, type, flags};
    auto free = std::find_if(textures_.begin(), textures_.end(), [](const Texture& t) { return t.id == 0; });
    if (free != textures_.end())
        *free = texture;
    else
        textures_.push_back(texture);
    return texture.id;
}

bool GLVectorBackend::deleteTexture(int32_t id)
{
    Texture* texture = findTexture(id);
    if (!texture)
        return false;
    if (texture->texture && !(texture->flags & ImageNoDelete))
        gl::deleteTextures(texture->texture);
    *texture = Texture();
    return true;
}

bool GLVectorBackend::updateTexture(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const uint8_t* data)
{
    (void)x;
    (void)width;
    const Texture* texture = findTexture(id);
    if (!texture || !data || y < 0 || height < 0 || y + height > texture->height)
        return false;
    // ES 2 has no row length: whole rows y to y + height of the full width go up.
    const size_t bytesPerPixel = texture->type == TextureRgba ? 4 : 1;
    const uint8_t* rows = data + size_t(y) * size_t(texture->width) * bytesPerPixel;
    gl::bindTexture(GL_TEXTURE_2D, texture->texture);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint32_t format = texture->type == TextureRgba ? GL_RGBA : GL_LUMINANCE;
    gl::texSubImage2D(GL_TEXTURE_2D, 0, 0, y, texture->width, height, format, GL_UNSIGNED_BYTE, rows);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::bindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool GLVectorBackend::textureSize(int32_t id, int32_t& width, int32_t& height) const
{
    const Texture* texture = findTexture(id);
    if (!texture)
        return false;
    width = texture->width;
    height = texture->height;
    return true;
}

void GLVectorBackend::viewport(float width, float height, float)
{
    view_[0] = width;
    view_[1] = height;
}

// Recording

bool GLVectorBackend::convertPaint(UniformBlock& block, const VectorPaint& paint, const VectorScissor& scissor,
                                   float width, float fringe, float strokeThr) const
{
    block.fill(0.0f);
    storeColor(slot(block, vs::InnerColor), paint.inner);
    storeColor(slot(block, vs::OuterColor), paint.outer);
    float* scissorSlot = slot(block, vs::ScissorExtScale);
    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
        scissorSlot[0] = scissorSlot[1] = scissorSlot[2] = scissorSlot[3] = 1.0f;
    } else {
        VectorTransform inverse;
        transform2d::inverse(inverse, scissor.xform);
        storeMatrix(slot(block, vs::ScissorMat), inverse);
        const VectorTransform& t = scissor.xform;
        scissorSlot[0] = scissor.extent[0];
        scissorSlot[1] = scissor.extent[1];
        scissorSlot[2] = std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe;
        scissorSlot[3] = std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe;
    }
    float* shape = slot(block, vs::ExtentRadiusFeather);
    shape[0] = paint.extent[0];
    shape[1] = paint.extent[1];
    float* stroke = slot(block, vs::StrokeTypes);
    stroke[0] = (width * 0.5f + fringe * 0.5f) / fringe;
    stroke[1] = strokeThr;

    VectorTransform inverse;
    if (paint.image) {
        const Texture* texture = findTexture(paint.image);
        if (!texture)
            return false;
        if (texture->flags & ImageFlipY) {
            const float h = paint.extent[1];
            VectorTransform flipped = transform2d::translation(0, -h * 0.5f);
            transform2d::multiply(flipped, transform2d::scaling(1, -1));
            transform2d::multiply(flipped, transform2d::translation(0, h * 0.5f));
            transform2d::multiply(flipped, paint.xform);
            transform2d::inverse(inverse, flipped);
        } else {
            transform2d::inverse(inverse, paint.xform);
        }
        if (paint.kind == PaintKind::Radial) {
            stroke[3] = vs::TypeRadialGradient;
            shape[2] = paint.radius;
            shape[3] = paint.feather;
        } else {
            stroke[3] = vs::TypeImage;
        }
        if (texture->type == TextureRgba)
            stroke[2] = (texture->flags & ImagePremultiplied) ? 0.0f : 1.0f;
        else
            stroke[2] = 2.0f;
    } else {
        stroke[3] = vs::TypeGradient;
        shape[2] = paint.radius;
        shape[3] = paint.feather;
        transform2d::inverse(inverse, paint.xform);
    }
    storeMatrix(slot(block, vs::PaintMat), inverse);
    return true;
}

int32_t GLVectorBackend::addUniformBlocks(int32_t count)
{
    const int32_t offset = int32_t(uniforms_.size());
    uniforms_.resize(uniforms_.size() + size_t(count));
    return offset;
}

bool GLVectorBackend::canMerge(int32_t type, const VectorPaint& paint, const CompositeOperation& op,
                               const VectorScissor& scissor, float fringe, float strokeWidth, const float* extent,
                               size_t vertexCount) const
{
    if (openCall_ < 0 || merge_.holes)
        return false;
    const Call& call = calls_[size_t(openCall_)];
    if (call.type != type || call.unindexed || !(merge_.paint == paint) || !(merge_.op == op) || !(merge_.scissor == scissor) ||
        merge_.fringe != fringe || (type == CallStroke && merge_.strokeWidth != strokeWidth))
        return false;
    if (vertices_.size() + vertexCount + kCoverVertices - size_t(call.vertexBase) > kMaxCallVertices)
        return false;
    // Convex fills draw path by path within their call: merging them changes nothing.
    if (type == CallConvexFill)
        return true;
    // One call paints the union of its paths once, where separate calls would paint overlaps
    // again: the same only for an opaque colour drawn over, or where nothing overlaps.
    const bool opaque = paint.image == 0 && paint.inner.a >= 1.0f && paint.outer.a >= 1.0f &&
                        blendFactors(op) == kSourceOver;
    return opaque || !overlaps(merge_.extent, extent);
}

void GLVectorBackend::recordPaths(int32_t type, const VectorPaint& givenPaint, const CompositeOperation& op,
                                  const VectorScissor& scissor, float fringe, float strokeWidth,
                                  const VectorPath* paths, int32_t count)
{
    // A convex fill of a solid colour paints white with its colour on the vertices, so that
    // fills of every colour share one call.
    const bool colored = type == CallConvexFill && givenPaint.image == 0 && givenPaint.kind == PaintKind::Linear &&
                         givenPaint.inner == givenPaint.outer;
    const VectorPaint paint = colored ? VectorPaint::color({1, 1, 1, 1}) : givenPaint;
    const bool withFill = type != CallStroke;
    size_t vertexCount = 0;
    float cover[4] = {1e6f, 1e6f, -1e6f, -1e6f};
    float extent[4] = {1e6f, 1e6f, -1e6f, -1e6f};
    bool holes = false;
    bool fringes = false;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPath& path = paths[i];
        if (withFill) {
            vertexCount += size_t(path.nfill);
            growBounds(cover, path.fill, path.nfill);
            growBounds(extent, path.fill, path.nfill);
        }
        vertexCount += size_t(path.nstroke);
        growBounds(extent, path.stroke, path.nstroke);
        holes = holes || path.winding != WindingCCW;
        fringes = fringes || path.nstroke > 0;
    }
    const bool opaque = colored && !fringes && givenPaint.inner.a >= 1.0f && blendFactors(op) == kSourceOver;
    if (vertexCount == 0)
        return;
    const bool oversize = vertexCount + kCoverVertices > kMaxCallVertices;

    // A hole merged with other paths would cut them; it stays in a call of its own.
    if (oversize || holes || !canMerge(type, paint, op, scissor, fringe, strokeWidth, extent, vertexCount)) {
        finishCall();
        Call call;
        call.type = type;
        call.unindexed = oversize;
        call.blend = blendFactors(op);
        call.vertexBase = int32_t(vertices_.size());
        call.pathOffset = int32_t(paths_.size());
        call.image = paint.image;
        bool converted = true;
        if (type == CallFill) {
            call.uniformOffset = addUniformBlocks(2);
            plainBlock(uniforms_[size_t(call.uniformOffset)], vs::TypeStencil);
            converted = convertPaint(uniforms_[size_t(call.uniformOffset) + 1], paint, scissor, fringe, fringe, -1.0f);
        } else if (type == CallConvexFill) {
            call.uniformOffset = addUniformBlocks(1);
            converted = convertPaint(uniforms_[size_t(call.uniformOffset)], paint, scissor, fringe, fringe, -1.0f);
        } else if (flags_ & FlagStencilStrokes) {
            call.uniformOffset = addUniformBlocks(2);
            converted = convertPaint(uniforms_[size_t(call.uniformOffset)], paint, scissor, strokeWidth, fringe, -1.0f) &&
                        convertPaint(uniforms_[size_t(call.uniformOffset) + 1], paint, scissor, strokeWidth, fringe,
                                     1.0f - 0.5f / 255.0f);
        } else {
            call.uniformOffset = addUniformBlocks(1);
            converted = convertPaint(uniforms_[size_t(call.uniformOffset)], paint, scissor, strokeWidth, fringe, -1.0f);
        }
        if (!converted) {
            // A paint whose texture is gone draws nothing.
            uniforms_.resize(size_t(call.uniformOffset));
            return;
        }
        if (colored && type == CallConvexFill && scissor.extent[0] < -0.5f && scissor.extent[1] < -0.5f)
            call.program = ProgramSolid;
        call.fringes = fringes;
        call.opaque = opaque;
        calls_.push_back(call);
        openCall_ = int32_t(calls_.size() - 1);
        merge_.paint = paint;
        merge_.op = op;
        merge_.scissor = scissor;
        merge_.fringe = fringe;
        merge_.strokeWidth = strokeWidth;
        merge_.holes = holes;
        std::copy(std::begin(cover), std::end(cover), merge_.cover);
        std::copy(std::begin(extent), std::end(extent), merge_.extent);
    } else {
        Call& open = calls_[size_t(openCall_)];
        open.fringes = open.fringes || fringes;
        open.opaque = open.opaque && opaque;
        merge_.cover[0] = std::min(merge_.cover[0], cover[0]);
        merge_.cover[1] = std::min(merge_.cover[1], cover[1]);
        merge_.cover[2] = std::max(merge_.cover[2], cover[2]);
        merge_.cover[3] = std::max(merge_.cover[3], cover[3]);
        merge_.extent[0] = std::min(merge_.extent[0], extent[0]);
        merge_.extent[1] = std::min(merge_.extent[1], extent[1]);
        merge_.extent[2] = std::max(merge_.extent[2], extent[2]);
        merge_.extent[3] = std::max(merge_.extent[3], extent[3]);
    }

    Call& call = calls_[size_t(openCall_)];
    // After finishing the call before: its cover quad is not part of this fill.
    const size_t firstVertex = vertices_.size();
    for (int32_t i = 0; i < count; ++i) {
        const VectorPath& path = paths[i];
        GLPath glPath;
        if (withFill && path.nfill > 0) {
            glPath.fillOffset = int32_t(vertices_.size());
            glPath.fillCount = path.nfill;
            vertices_.insert(vertices_.end(), path.fill, path.fill + path.nfill);
        }
        if (path.nstroke > 0) {
            glPath.strokeOffset = int32_t(vertices_.size());
            glPath.strokeCount = path.nstroke;
            vertices_.insert(vertices_.end(), path.stroke, path.stroke + path.nstroke);
        }
        paths_.push_back(glPath);
        ++call.pathCount;
    }
    if (colored)
        colorVertices(firstVertex, vertexColor(givenPaint.inner));
}

void GLVectorBackend::colorVertices(size_t from, uint32_t color)
{
    colors_.resize(from, 0xffffffffu);
    colors_.resize(vertices_.size(), color);
}

void GLVectorBackend::appendConvexIndices(Call& call)
{
    call.fanOffset = int32_t(indices_.size());
    const bool fringes = flags_ & FlagAntiAlias;
    for (int32_t p = 0; p < call.pathCount; ++p) {
        const GLPath& path = paths_[size_t(call.pathOffset + p)];
        const uint16_t f = uint16_t(path.fillOffset - call.vertexBase);
        for (int32_t i = 2; i < path.fillCount; ++i) {
            indices_.push_back(f);
            indices_.push_back(uint16_t(f + i - 1));
            indices_.push_back(uint16_t(f + i));
        }
        if (!fringes)
            continue;
        // The strip's triangles in GL's own order: odd ones swap their first two vertices.
        const uint16_t s = uint16_t(path.strokeOffset - call.vertexBase);
        for (int32_t i = 0; i + 2 < path.strokeCount; ++i) {
            const bool odd = i & 1;
            indices_.push_back(uint16_t(s + i + (odd ? 1 : 0)));
            indices_.push_back(uint16_t(s + i + (odd ? 0 : 1)));
            indices_.push_back(uint16_t(s + i + 2));
        }
    }
    call.fanCount = int32_t(indices_.size()) - call.fanOffset;
    call.stripOffset = int32_t(indices_.size());
    call.stripCount = 0;
}

void GLVectorBackend::appendFanIndices(Call& call)
{
    call.fanOffset = int32_t(indices_.size());
    if (!call.unindexed) {
        for (int32_t p = 0; p < call.pathCount; ++p) {
            const GLPath& path = paths_[size_t(call.pathOffset + p)];
            const uint16_t f = uint16_t(path.fillOffset - call.vertexBase);
            for (int32_t i = 2; i < path.fillCount; ++i) {
                indices_.push_back(f);
                indices_.push_back(uint16_t(f + i - 1));
                indices_.push_back(uint16_t(f + i));
            }
        }
    }
    call.fanCount = int32_t(indices_.size()) - call.fanOffset;
}

void GLVectorBackend::appendStripIndices(Call& call)
{
    call.stripOffset = int32_t(indices_.size());
    if (call.unindexed)
        return;
    bool first = true;
    for (int32_t p = 0; p < call.pathCount; ++p) {
        const GLPath& path = paths_[size_t(call.pathOffset + p)];
        if (path.strokeCount == 0)
            continue;
        const uint16_t start = uint16_t(path.strokeOffset - call.vertexBase);
        // Strips of several paths join through degenerate triangles; every strip has an even
        // count, so the next one keeps its facing.
        if (!first) {
            indices_.push_back(indices_.back());
            indices_.push_back(start);
        }
        first = false;
        for (int32_t i = 0; i < path.strokeCount; ++i)
            indices_.push_back(uint16_t(start + i));
    }
    call.stripCount = int32_t(indices_.size()) - call.stripOffset;
}

void GLVectorBackend::addCoverQuad(Call& call, const float* b)
{
    call.coverOffset = int32_t(vertices_.size());
    const VectorVertex quad[kCoverVertices] = {{b[2], b[3], 0.5f, 1.0f}, {b[2], b[1], 0.5f, 1.0f},
                                               {b[0], b[3], 0.5f, 1.0f}, {b[0], b[3], 0.5f, 1.0f},
                                               {b[2], b[1], 0.5f, 1.0f}, {b[0], b[1], 0.5f, 1.0f}};
    vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
}

void GLVectorBackend::finishCall()
{
    if (openCall_ < 0)
        return;
    Call& call = calls_[size_t(openCall_)];
    openCall_ = -1;
    if (call.type == CallConvexFill && !call.unindexed) {
        appendConvexIndices(call);
        return;
    }
    if (call.type == CallFill || call.type == CallConvexFill)
        appendFanIndices(call);
    appendStripIndices(call);
    if (call.type == CallFill)
        addCoverQuad(call, merge_.cover);
}

void GLVectorBackend::fill(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                           float fringe, const float*, const VectorPath* paths, int32_t count)
{
    const int32_t type = count == 1 && paths[0].convex ? CallConvexFill : CallFill;
    recordPaths(type, paint, op, scissor, fringe, fringe, paths, count);
}

void GLVectorBackend::stroke(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                             float fringe, float strokeWidth, const VectorPath* paths, int32_t count)
{
    recordPaths(CallStroke, paint, op, scissor, fringe, strokeWidth, paths, count);
}

void GLVectorBackend::triangles(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                                const VectorVertex* vertices, int32_t count)
{
    if (count <= 0)
        return;
    finishCall();
    Call call;
    call.type = CallTriangles;
    call.image = paint.image;
    call.blend = blendFactors(op);
    call.vertexBase = int32_t(vertices_.size());
    call.triangleCount = count;
    call.uniformOffset = addUniformBlocks(1);
    if (!convertPaint(uniforms_[size_t(call.uniformOffset)], paint, scissor, 1.0f, 1.0f, -1.0f)) {
        uniforms_.pop_back();
        return;
    }
    slot(uniforms_[size_t(call.uniformOffset)], vs::StrokeTypes)[3] = vs::TypeTriangles;
    vertices_.insert(vertices_.end(), vertices, vertices + count);
    calls_.push_back(call);
}

void GLVectorBackend::ensureClipTarget()
{
    int32_t width = screen_ ? screenMetrics().screenPixelWidth() : int32_t(view_[0]);
    int32_t height = screen_ ? screenMetrics().screenPixelHeight() : int32_t(view_[1]);
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (clipTarget_.framebuffer && clipTarget_.width == width && clipTarget_.height == height)
        return;
    if (!clipTarget_.framebuffer) {
        clipTarget_.framebuffer = gl::genFramebuffers();
        clipTarget_.texture = gl::genTextures();
    }
    clipTarget_.width = width;
    clipTarget_.height = height;
    specifyLinearTexture(clipTarget_.texture, width, height, nullptr);
    gl::bindTexture(GL_TEXTURE_2D, 0);
    gl::bindFramebuffer(GL_FRAMEBUFFER, clipTarget_.framebuffer);
    gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, clipTarget_.texture, 0);
    gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targetStencil_);
    gl::bindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
    checkError("clip");
}

void GLVectorBackend::addClipQuad()
{
    if (clipQuadOffset_ >= 0)
        return;
    clipQuadOffset_ = int32_t(vertices_.size());
    const float w = view_[0], h = view_[1];
    // v follows the target's row order: the screen keeps y = 0 in its top row.
    const float top = screen_ ? 1.0f : 0.0f, bottom = 1.0f - top;
    const VectorVertex quad[6] = {{0, h, 0, bottom}, {w, h, 1, bottom}, {w, 0, 1, top},
                                  {0, h, 0, bottom}, {w, 0, 1, top},    {0, 0, 0, top}};
    vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
}

void GLVectorBackend::clip(const CompositeOperation& op, const VectorPath* paths, int32_t count)
{
    finishCall();
    size_t vertexCount = 0;
    for (int32_t i = 0; i < count; ++i)
        vertexCount += size_t(paths[i].nclip);
    Call call;
    call.type = CallClipPush;
    call.blend = blendFactors(op);
    call.vertexBase = int32_t(vertices_.size());
    call.pathOffset = int32_t(paths_.size());
    call.unindexed = vertexCount > kMaxCallVertices;
    for (int32_t p = 0; p < count; ++p) {
        const VectorPath& path = paths[p];
        GLPath glPath;
        glPath.fillOffset = int32_t(vertices_.size());
        glPath.fillCount = path.nclip;
        vertices_.insert(vertices_.end(), path.clip, path.clip + path.nclip);
        paths_.push_back(glPath);
        ++call.pathCount;
    }
    appendFanIndices(call);
    // Block 0 stencils the clip's fans; block 1 composites the clip texture.
    call.uniformOffset = addUniformBlocks(2);
    plainBlock(uniforms_[size_t(call.uniformOffset)], vs::TypeStencil);
    UniformBlock& composite = uniforms_[size_t(call.uniformOffset) + 1];
    plainBlock(composite, vs::TypeImageQuad);
    slot(composite, vs::InnerColor)[3] = 1.0f;
    ensureClipTarget();
    addClipQuad();
    calls_.push_back(call);
    ++recordedClips_;
}

void GLVectorBackend::clipPop()
{
    finishCall();
    recordedClips_ = std::max(0, recordedClips_ - 1);
    Call call;
    call.type = CallClipPop;
    calls_.push_back(call);
}

bool GLVectorBackend::fillCircle(const VectorPaint& paint, const CompositeOperation& op,
                                 const VectorScissor& scissor, float cx, float cy, float r)
{
    if (!(*programs_)[ProgramCircle].program || scissor.extent[0] >= -0.5f || scissor.extent[1] >= -0.5f)
        return false;
    finishCall();
    Call call;
    call.type = CallCircles;
    call.program = ProgramCircle;
    call.blend = blendFactors(op);
    call.uniformOffset = addUniformBlocks(1);
    // White paint: the colour rides on the vertices, so circles of every colour share a call.
    UniformBlock& block = uniforms_[size_t(call.uniformOffset)];
    convertPaint(block, VectorPaint::color({1, 1, 1, 1}), scissor, 1.0f, 1.0f, -1.0f);
    slot(block, vs::ExtentRadiusFeather)[2] = r;
    // Half a pixel beyond the edge is the last one the coverage reaches.
    const float reach = r + 1.0f;
    const std::array<VectorVertex, 4> corners{{{cx - reach, cy - reach, -reach, -reach},
                                               {cx + reach, cy - reach, reach, -reach},
                                               {cx - reach, cy + reach, -reach, reach},
                                               {cx + reach, cy + reach, reach, reach}}};
    static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    Call* previous = calls_.empty() ? nullptr : &calls_.back();
    const bool joins = previous && previous->type == CallCircles && previous->blend == call.blend &&
                       uniforms_[size_t(previous->uniformOffset)] == block &&
                       vertices_.size() + 4 - size_t(previous->vertexBase) <= kMaxCallVertices;
    if (joins) {
        uniforms_.pop_back();
    } else {
        call.vertexBase = int32_t(vertices_.size());
        call.fanOffset = int32_t(indices_.size());
        calls_.push_back(call);
    }
    Call& target = calls_.back();
    const size_t first = vertices_.size();
    const auto base = uint16_t(first - size_t(target.vertexBase));
    vertices_.insert(vertices_.end(), corners.begin(), corners.end());
    for (uint16_t index : kQuadIndices)
        indices_.push_back(uint16_t(base + index));
    target.fanCount += 6;
    colorVertices(first, vertexColor(paint.inner));
    return true;
}

GLVectorBackend::Call GLVectorBackend::commandCall(int32_t type, int32_t shaderType, const VectorPaint& paint,
                                                   const VectorScissor& scissor)
{
    finishCall();
    Call call;
    call.type = type;
    call.blend = kSourceOver;
    call.uniformOffset = addUniformBlocks(1);
    UniformBlock& block = uniforms_[size_t(call.uniformOffset)];
    // The command brings its own texture; the paint gives only its colour.
    VectorPaint plain = paint;
    plain.image = 0;
    convertPaint(block, plain, scissor, 1.0f, 1.0f, -1.0f);
    slot(block, vs::StrokeTypes)[3] = float(shaderType);
    return call;
}

void GLVectorBackend::text(std::unique_ptr<TextCommand> command, const VectorPaint& paint,
                           const VectorScissor& scissor)
{
    PlacedText placed;
    if (!command || !placeTextCommand(*command, placed, view_[0], view_[1]))
        return;
    PendingCommand pending;
    pending.text = std::move(placed.texture);
    recordQuad(commandCall(CallText, vs::TypeText, paint, scissor), placed.corners, std::move(pending), scissor);
}

void GLVectorBackend::image(std::unique_ptr<ImageQuad> command, const VectorPaint& paint,
                            const VectorScissor& scissor)
{
    if (!command)
        return;
    // Corners 1-4 take the source rectangle's (L, T + H), (L, T), (L + W, T + H), (L + W, T).
    const ImageQuad& quad = *command;
    const float l = quad.u, t = quad.v, r = quad.u + quad.uw, b = quad.v + quad.vh;
    const float uv[4][2] = {{l, b}, {l, t}, {r, b}, {r, t}};
    std::array<VectorVertex, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = {quad.corners[i * 2], quad.corners[i * 2 + 1], uv[i][0], uv[i][1]};
    PendingCommand pending;
    pending.image = std::move(command);
    recordQuad(commandCall(CallImage, vs::TypeImageQuad, paint, scissor), corners, std::move(pending), scissor);
}

bool GLVectorBackend::sharesTexture(const PendingCommand& a, const PendingCommand& b)
{
    if (a.text || b.text)
        return a.text == b.text;
    return a.image && b.image && a.image->sharesTextureWith(*b.image);
}

void GLVectorBackend::recordQuad(Call call, const std::array<VectorVertex, 4>& corners, PendingCommand pending,
                                 const VectorScissor& scissor)
{
    static constexpr uint16_t kQuadIndices[6] = {2, 1, 0, 1, 2, 3};
    const bool texelsOnPixels = pending.image && pending.image->texelsOnPixels;
    // The quad joins the call before it when both draw from one texture with the same
    // uniforms: quads of one call are drawn in order, as separate calls would be.
    const auto appendQuad = [&](int32_t vertexBase) {
        const auto first = uint16_t(vertices_.size() - size_t(vertexBase));
        vertices_.insert(vertices_.end(), corners.begin(), corners.end());
        for (uint16_t index : kQuadIndices)
            indices_.push_back(uint16_t(first + index));
    };
    Call* previous = calls_.empty() ? nullptr : &calls_.back();
    const bool sameUniforms =
        previous && uniforms_[size_t(previous->uniformOffset)] == uniforms_[size_t(call.uniformOffset)];
    const bool sharesBase = previous && vertices_.size() + 4 - size_t(previous->vertexBase) <= kMaxCallVertices;
    if (previous && previous->type == call.type && sharesTexture(commands_[size_t(previous->image)], pending) &&
        sameUniforms && sharesBase) {
        uniforms_.pop_back();
        appendQuad(previous->vertexBase);
        previous->fanCount += 6;
        previous->texelsOnPixels = previous->texelsOnPixels && texelsOnPixels;
        return;
    }
    if (scissor.extent[0] < -0.5f && scissor.extent[1] < -0.5f)
        call.program = ProgramImage;
    call.texelsOnPixels = texelsOnPixels;
    // Quads of other textures (texts of different strings, one after another) share the call
    // before's uniforms and vertex base where they can, so that each draw changes only its texture.
    if (sameUniforms) {
        uniforms_.pop_back();
        call.uniformOffset = previous->uniformOffset;
    }
    call.vertexBase = sharesBase ? previous->vertexBase : int32_t(vertices_.size());
    call.fanOffset = int32_t(indices_.size());
    appendQuad(call.vertexBase);
    call.fanCount = 6;
    call.image = int32_t(commands_.size());
    commands_.push_back(std::move(pending));
    calls_.push_back(call);
}

void GLVectorBackend::resetRecording()
{
    calls_.clear();
    paths_.clear();
    vertices_.clear();
    colors_.clear();
    indices_.clear();
    uniforms_.clear();
    clipStack_.clear();
    recordedClips_ = 0;
    commands_.clear();
    openCall_ = -1;
    clipQuadOffset_ = -1;
}

void GLVectorBackend::cancel() { resetRecording(); }

bool GLVectorBackend::partDue() const
{
    return recordedClips_ == 0 && vertices_.size() >= kPartVertices;
}

// Drawing

void GLVectorBackend::setBlend(const std::array<uint32_t, 4>& blend)
{
    if (blend == blend_)
        return;
    gl::blendFuncSeparate(blend[0], blend[1], blend[2], blend[3]);
    blend_ = blend;
}

void GLVectorBackend::enableBlending(bool on)
{
    if (on == blending_)
        return;
    if (on)
        gl::enable(GL_BLEND);
    else
        gl::disable(GL_BLEND);
    blending_ = on;
}

void GLVectorBackend::bindTexture(uint32_t texture)
{
    if (texture == boundTexture_)
        return;
    gl::bindTexture(GL_TEXTURE_2D, texture);
    boundTexture_ = texture;
}

void GLVectorBackend::uploadUniforms(int32_t uniformOffset)
{
    int32_t& uploaded = uploaded_[size_t(currentProgram_)];
    if (uploaded == uniformOffset)
        return;
    gl::uniform4fv((*programs_)[size_t(currentProgram_)].frag, vs::SlotCount, uniforms_[size_t(uniformOffset)].data());
    uploaded = uniformOffset;
}

void GLVectorBackend::setUniforms(int32_t uniformOffset, int32_t image)
{
    uploadUniforms(uniformOffset);
    bindTexture(glTexture(image));
    checkError("tex paint tex");
}

void GLVectorBackend::setCulling(bool on)
{
    if (on == culling_)
        return;
    if (on)
        gl::enable(GL_CULL_FACE);
    else
        gl::disable(GL_CULL_FACE);
    culling_ = on;
}

void GLVectorBackend::useProgram(int32_t kind)
{
    if (!(*programs_)[size_t(kind)].program)
        kind = ProgramGeneral;
    if (kind == currentProgram_)
        return;
    gl::useProgram((*programs_)[size_t(kind)].program);
    currentProgram_ = kind;
}

void GLVectorBackend::setVertexBase(int32_t base)
{
    if (base == vertexBase_)
        return;
    const uintptr_t offset = uintptr_t(base) * sizeof(VectorVertex);
    gl::vertexAttribPointer(0, 2, GL_FLOAT, false, sizeof(VectorVertex), offset);
    gl::vertexAttribPointer(1, 2, GL_FLOAT, false, sizeof(VectorVertex), offset + 2 * sizeof(float));
    gl::bindBuffer(GL_ARRAY_BUFFER, colorBuffer_);
    gl::vertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, true, sizeof(uint32_t), uintptr_t(base) * sizeof(uint32_t));
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    vertexBase_ = base;
}

void GLVectorBackend::bindBuffers()
{
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    vertexBase_ = -1;
}

void GLVectorBackend::drawIndexed(uint32_t mode, int32_t offset, int32_t count)
{
    if (count > 0)
        gl::drawElements(mode, count, GL_UNSIGNED_SHORT, uintptr_t(offset) * sizeof(uint16_t));
}

void GLVectorBackend::drawFans(const Call& call)
{
    if (!call.unindexed) {
        drawIndexed(GL_TRIANGLES, call.fanOffset, call.fanCount);
        return;
    }
    for (int32_t p = 0; p < call.pathCount; ++p) {
        const GLPath& path = paths_[size_t(call.pathOffset + p)];
        if (path.fillCount >= 3)
            gl::drawArrays(GL_TRIANGLE_FAN, path.fillOffset - call.vertexBase, path.fillCount);
    }
}

void GLVectorBackend::drawStrips(const Call& call)
{
    if (!call.unindexed) {
        drawIndexed(GL_TRIANGLE_STRIP, call.stripOffset, call.stripCount);
        return;
    }
    for (int32_t p = 0; p < call.pathCount; ++p) {
        const GLPath& path = paths_[size_t(call.pathOffset + p)];
        if (path.strokeCount > 0)
            gl::drawArrays(GL_TRIANGLE_STRIP, path.strokeOffset - call.vertexBase, path.strokeCount);
    }
}

void GLVectorBackend::drawFill(const Call& call)
{
    gl::enable(GL_STENCIL_TEST);
    gl::stencilMask(0xff);
    gl::stencilFunc(GL_ALWAYS, 0, 0xff);
    gl::colorMask(false, false, false, false);
    setUniforms(call.uniformOffset, 0);
    checkError("fill simple");
    // Front faces count up and back faces down: the non-zero rule.
    gl::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    gl::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    setCulling(false);
    setVertexBase(call.vertexBase);
    drawFans(call);
    setCulling(true);
    gl::colorMask(true, true, true, true);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("fill fill");
    if (flags_ & FlagAntiAlias) {
        // The fringe only where the fans left nothing, so edge pixels blend once.
        gl::stencilFunc(GL_EQUAL, 0, 0xff);
        gl::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        drawStrips(call);
    }
    gl::stencilFunc(GL_NOTEQUAL, 0, 0xff);
    gl::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    gl::drawArrays(GL_TRIANGLES, call.coverOffset - call.vertexBase, kCoverVertices);
    gl::disable(GL_STENCIL_TEST);
}

void GLVectorBackend::drawConvexFill(const Call& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("convex fill");
    setVertexBase(call.vertexBase);
    drawFans(call);
    if (flags_ & FlagAntiAlias)
        drawStrips(call);
}

void GLVectorBackend::drawStroke(const Call& call)
{
    setVertexBase(call.vertexBase);
    if (!(flags_ & FlagStencilStrokes)) {
        setUniforms(call.uniformOffset, call.image);
        checkError("stroke fill");
        drawStrips(call);
        return;
    }
    // Nearly opaque parts first, marking the stencil; then the fringe where nothing was
    // drawn; then the stencil is cleared. Overlaps of one stroke are painted once.
    gl::enable(GL_STENCIL_TEST);
    gl::stencilMask(0xff);
    gl::stencilFunc(GL_EQUAL, 0, 0xff);
    gl::stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("stroke fill 0");
    drawStrips(call);
    setUniforms(call.uniformOffset, call.image);
    gl::stencilFunc(GL_EQUAL, 0, 0xff);
    gl::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawStrips(call);
    gl::colorMask(false, false, false, false);
    gl::stencilFunc(GL_ALWAYS, 0, 0xff);
    gl::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    checkError("stroke fill 1");
    drawStrips(call);
    gl::colorMask(true, true, true, true);
    gl::disable(GL_STENCIL_TEST);
}

void GLVectorBackend::drawTriangles(const Call& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("triangles fill");
    setVertexBase(call.vertexBase);
    gl::drawArrays(GL_TRIANGLES, 0, call.triangleCount);
}

void GLVectorBackend::drawCircles(const Call& call)
{
    setUniforms(call.uniformOffset, 0);
    checkError("circles");
    setVertexBase(call.vertexBase);
    drawIndexed(GL_TRIANGLES, call.fanOffset, call.fanCount);
}

void GLVectorBackend::clearClipTarget()
{
    gl::bindFramebuffer(GL_FRAMEBUFFER, clipTarget_.framebuffer);
    gl::clearColor(0, 0, 0, 0);
    gl::colorMask(true, true, true, true);
    gl::stencilMask(0xff);
    gl::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLVectorBackend::drawClipPush(const Call& call)
{
    resolveClip();
    clipStack_.push_back(call);
    clipTarget_.active = true;
    clearClipTarget();
}

void GLVectorBackend::drawClipPop()
{
    resolveClip();
    if (!clipStack_.empty())
        clipStack_.pop_back();
    if (clipStack_.empty()) {
        if (clipTarget_.active)
            gl::bindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
        clipTarget_.active = false;
        return;
    }
    clearClipTarget();
}

void GLVectorBackend::stencilClipStack()
{
    // Every clip on the stack masks: the low seven bits count one clip's winding, and the top
    // bit marks pixels that fell outside any clip so far. Pixels inside every clip end at 0.
    gl::enable(GL_STENCIL_TEST);
    gl::stencilMask(0xff);
    gl::clear(GL_STENCIL_BUFFER_BIT);
    gl::colorMask(false, false, false, false);
    setCulling(false);
    setUniforms(clipStack_.back().uniformOffset, 0);
    for (const Call& clip : clipStack_) {
        gl::stencilMask(0x7f);
        gl::stencilFunc(GL_ALWAYS, 0, 0xff);
        gl::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        gl::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        setVertexBase(clip.vertexBase);
        drawFans(clip);
        setVertexBase(0);
        gl::stencilMask(0x80);
        gl::stencilFunc(GL_EQUAL, 0x80, 0x7f);
        gl::stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        gl::drawArrays(GL_TRIANGLES, clipQuadOffset_, 6);
        gl::stencilMask(0x7f);
        gl::stencilFunc(GL_ALWAYS, 0, 0xff);
        gl::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        gl::drawArrays(GL_TRIANGLES, clipQuadOffset_, 6);
    }
    gl::colorMask(true, true, true, true);
    gl::stencilMask(0xff);
    gl::stencilFunc(GL_EQUAL, 0, 0xff);
    gl::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void GLVectorBackend::resolveClip()
{
    if (!clipTarget_.active || !clipTarget_.dirty || clipStack_.empty())
        return;
    gl::bindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
    stencilClipStack();
    setBlend(kSourceOver);
    setUniforms(clipStack_.back().uniformOffset + 1, 0);
    bindTexture(clipTarget_.texture);
    gl::drawArrays(GL_TRIANGLES, clipQuadOffset_, 6);
    // Later calls expect a clear stencil.
    gl::clear(GL_STENCIL_BUFFER_BIT);
    gl::disable(GL_STENCIL_TEST);
    setCulling(true);
    clipTarget_.dirty = false;
    checkError("clip");
}

void GLVectorBackend::drawReplacingUnderClip(const Call& call)
{
    // The clip's layer is composited with source-over, which could never take pixels away:
    // a clear goes onto the target itself, through the clip's stencil, after what the layer
    // holds so far.
    // The clip's stencil and the layer's composite are the general program's.
    useProgram(ProgramGeneral);
    clipTarget_.dirty = true;
    resolveClip();
    gl::bindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
    stencilClipStack();
    setCulling(true);
    useProgram(call.program == ProgramSolid && !call.fringes ? ProgramSolidPlain : call.program);
    setBlend(call.blend);
    drawConvexFill(call);
    gl::clear(GL_STENCIL_BUFFER_BIT);
    gl::disable(GL_STENCIL_TEST);
    checkError("clear under clip");
    clearClipTarget();
}

void GLVectorBackend::drawCommand(const Call& call)
{
    PendingCommand& pending = commands_[size_t(call.image)];
    if (!pending.text && !pending.image)
        return;
    // Making an image's texture binds it.
    const uint32_t texture = pending.text ? pending.text->name() : pending.image->texture();
    boundTexture_ = ~0u;
    uploadUniforms(call.uniformOffset);
    bindTexture(texture);
    setVertexBase(call.vertexBase);
    // Images and canvases keep LINEAR filters (see LinearTexture.h), put back after the draw.
    const bool nearest = texture && call.texelsOnPixels;
    if (nearest) {
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (texture)
        drawIndexed(GL_TRIANGLES, call.fanOffset, call.fanCount);
    if (nearest) {
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    pending = PendingCommand();
    checkError(call.type == CallText ? "textCmd" : "imageCmd");
    if (clipTarget_.active)
        clipTarget_.dirty = true;
}

void GLVectorBackend::flush(bool flipY)
{
    finishCall();
    if (!calls_.empty()) {
        gl::enable(GL_CULL_FACE);
        gl::cullFace(GL_BACK);
        const uint32_t flipped = frontFace_ == GL_CCW ? GL_CW : GL_CCW;
        gl::frontFace(flipY ? flipped : frontFace_);
        gl::enable(GL_BLEND);
        gl::disable(GL_DEPTH_TEST);
        gl::disable(GL_SCISSOR_TEST);
        gl::colorMask(true, true, true, true);
        gl::stencilMask(0xffffffff);
        gl::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        gl::stencilFunc(GL_ALWAYS, 0, 0xffffffff);
        gl::activeTexture(GL_TEXTURE0);
        gl::bindTexture(GL_TEXTURE_2D, 0);
        boundTexture_ = 0;
        blend_ = {0, 0, 0, 0};

        if (clipQuadOffset_ >= 0 && flipY) {
            for (int i = 0; i < 6; ++i) {
                float& v = vertices_[size_t(clipQuadOffset_ + i)].v;
                v = 1.0f - v;
            }
        }
        // Every vertex without a colour is white.
        colors_.resize(vertices_.size(), 0xffffffffu);
        gl::bindBuffer(GL_ARRAY_BUFFER, colorBuffer_);
        gl::bufferData(GL_ARRAY_BUFFER, intptr_t(colors_.size() * sizeof(uint32_t)), colors_.data(), GL_STREAM_DRAW);
        bindBuffers();
        gl::bufferData(GL_ARRAY_BUFFER, intptr_t(vertices_.size() * sizeof(VectorVertex)), vertices_.data(),
                       GL_STREAM_DRAW);
        gl::bufferData(GL_ELEMENT_ARRAY_BUFFER, intptr_t(indices_.size() * sizeof(uint16_t)), indices_.data(),
                       GL_STREAM_DRAW);
        gl::enableVertexAttribArray(0);
        gl::enableVertexAttribArray(1);
        gl::enableVertexAttribArray(2);
        for (const ShaderProgram& built : *programs_) {
            if (!built.program)
                continue;
            gl::useProgram(built.program);
            gl::uniform1i(built.tex, 0);
            gl::uniform2fv(built.viewSize, 1, view_);
            gl::uniform1i(built.flipY, flipY ? 1 : 0);
        }
        gl::useProgram((*programs_)[ProgramGeneral].program);
        currentProgram_ = ProgramGeneral;
        uploaded_.fill(-1);
        culling_ = true;

        blending_ = true;
        for (const Call& call : calls_) {
            useProgram(call.program == ProgramSolid && !call.fringes ? ProgramSolidPlain : call.program);
            enableBlending(!call.opaque);
            // A mirroring matrix turns a quad's back to the viewer; it still draws.
            setCulling(call.type != CallText && call.type != CallImage && call.type != CallCircles);
            if (call.type != CallClipPop)
                setBlend(call.blend);
            switch (call.type) {
            case CallFill: drawFill(call); break;
            case CallConvexFill:
                if (clipTarget_.active && call.blend != kSourceOver)
                    drawReplacingUnderClip(call);
                else
                    drawConvexFill(call);
                break;
            case CallStroke: drawStroke(call); break;
            case CallTriangles: drawTriangles(call); break;
            case CallCircles: drawCircles(call); break;
            case CallClipPush: drawClipPush(call); break;
            case CallClipPop: drawClipPop(); break;
            case CallText:
            case CallImage: drawCommand(call); break;
            default: break;
            }
            if (clipTarget_.active && ((call.type >= CallFill && call.type <= CallTriangles) || call.type == CallCircles))
                clipTarget_.dirty = true;
        }
        enableBlending(true);
        resolveClip();
        if (clipTarget_.active) {
            gl::bindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
            clipTarget_.active = false;
        }
        gl::disableVertexAttribArray(0);
        gl::disableVertexAttribArray(1);
        gl::disableVertexAttribArray(2);
        gl::disable(GL_CULL_FACE);
        gl::bindBuffer(GL_ARRAY_BUFFER, 0);
        gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl::useProgram(0);
        if (boundTexture_)
            gl::bindTexture(GL_TEXTURE_2D, 0);
        checkError("after draw");
    }
    resetRecording();
}

} // namespace tolvan
