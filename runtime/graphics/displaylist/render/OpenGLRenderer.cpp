#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapTexture.h"
#include "runtime/graphics/displaylist/CheckedNumbers.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/displaylist/render/CustomImageStore.h"
#include "runtime/graphics/displaylist/render/ShaderProgramCache.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLStateCache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tolvan {

namespace {

// Positions in target pixels go to clip space through projectionVector (w/2, -h/2); the
// texture is premultiplied, so alpha scales every channel.
const char* kVertexShader = R"(
attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute float aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
varying float vColor;
void main() {
    gl_Position = vec4(aVertexPosition.x / projectionVector.x - 1.0, aVertexPosition.y / projectionVector.y + 1.0, 0.0, 1.0);
    vTextureCoord = aTextureCoord;
    vColor = aColor;
})";

const char* kFragmentShader = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying float vColor;
uniform sampler2D uSampler;
void main() {
    gl_FragColor = texture2D(uSampler, vTextureCoord) * vColor;
})";

// The node units a render buffer's side holds as its command says, or its texels when the
// command says none (or nothing a filter could divide by).
float unitsOr(float units, int32_t texels) { return std::isfinite(units) && units > 0 ? units : float(texels); }

} // namespace

// The default textured-quad program.
class OpenGLRenderer::Program {
public:
    Program()
    {
        std::string failure;
        const uint32_t vs = gl::buildShader(GL_VERTEX_SHADER, kVertexShader, failure);
        const uint32_t fs = gl::buildShader(GL_FRAGMENT_SHADER, kFragmentShader, failure);
        if (!vs || !fs) {
            runtimeLog(LogLevel::Error, "display-list texture shader: %s", failure.c_str());
        } else {
            name = gl::createProgram();
            gl::attachShader(name, vs);
            gl::attachShader(name, fs);
            gl::bindAttribLocation(name, 0, "aVertexPosition");
            gl::bindAttribLocation(name, 1, "aTextureCoord");
            gl::bindAttribLocation(name, 2, "aColor");
            gl::linkProgram(name);
            int32_t linked = 0;
            gl::getProgramiv(name, GL_LINK_STATUS, &linked);
            if (!linked) {
                runtimeLog(LogLevel::Error, "display-list texture program: %s", gl::getProgramInfoLog(name).c_str());
                glDeleteProgram(name);
                name = 0;
            }
        }
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        if (name) {
            projection = glGetUniformLocation(name, "projectionVector");
            sampler = glGetUniformLocation(name, "uSampler");
        }
    }
    ~Program()
    {
        if (name)
            glDeleteProgram(name);
    }
    uint32_t name = 0;
    int32_t projection = -1;
    int32_t sampler = -1;
};

// A bitmap data's texture: deleted when the bitmap data drops it. An image's texture knows its
// size and whether every texel is opaque; a custom image's has filters of its own (mipmaps) and
// size 0, so no shortcut touches it.
class OpenGLRenderer::Texture : public BitmapTexture {
public:
    explicit Texture(uint32_t n, int32_t w = 0, int32_t h = 0, bool o = false) : name(n), width(w), height(h), opaque(o)
    {
    }
    ~Texture() override { gl::deleteTextures(name); }
    uint32_t name;
    int32_t width;
    int32_t height;
    bool opaque;
};

// A render buffer's GL side: colour texture, framebuffer, and a depth-stencil renderbuffer made
// on first stencil use. Freed with the render-buffer record.
class OpenGLRenderer::Target : public RenderCache {
public:
    ~Target() override
    {
        gl::deleteTextures(texture);
        gl::deleteFramebuffers(framebuffer);
        gl::deleteRenderbuffers(depthStencil);
    }
    void ensureStencil()
    {
        if (!framebuffer || depthStencil)
            return;
        gl::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        depthStencil = gl::genRenderbuffers();
        gl::bindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    }
    uint32_t texture = 0;
    uint32_t framebuffer = 0;
    uint32_t depthStencil = 0;
    int32_t width = 0;
    int32_t height = 0;
};

OpenGLRenderer::OpenGLRenderer(GLContext& screen, DisplayList& displayList, ImagePixelsLoader images)
    : screen_(screen), displayList_(displayList), images_(std::move(images)),
      programs_(std::make_unique<ShaderProgramCache>()), customImages_(std::make_unique<CustomImageStore>())
{
    gl::disable(GL_DEPTH_TEST);
    gl::disable(GL_CULL_FACE);
    gl::enable(GL_BLEND);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::colorMask(true, true, true, true);
    gl::activeTexture(GL_TEXTURE0);
    vertexStores_[0].push_back({gl::genBuffers(), 0});
    vertexBuffer_ = vertexStores_[0].front().name;
    storeFrame_ = screen_.presentCount();
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    indexBuffer_ = gl::genBuffers();
    gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    uploadFixedIndices();
    program_ = std::make_unique<Program>();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    setMaxTextureSize(maxSide);
    displayList_.setDeferringReleases(true);
}

OpenGLRenderer::~OpenGLRenderer()
{
    for (const auto& stores : vertexStores_)
        for (const VertexStore& store : stores)
            gl::deleteBuffers(store.name);
    gl::deleteBuffers(indexBuffer_);
}

void OpenGLRenderer::uploadFixedIndices()
{
    std::vector<uint16_t> fixed(size_t(kQuadsPerSegment) * 6);
    for (uint16_t q = 0; q < kQuadsPerSegment; ++q) {
        const uint16_t v = uint16_t(q * 4);
        const uint16_t six[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
        std::copy(six, six + 6, fixed.begin() + q * 6);
    }
    gl::bufferData(GL_ELEMENT_ARRAY_BUFFER, intptr_t(fixed.size() * 2), fixed.data(), GL_STATIC_DRAW);
    fixedIndices_ = true;
}

void OpenGLRenderer::uploadVertices(const float* data, intptr_t bytes)
{
    const uint64_t frame = screen_.presentCount();
    if (frame != storeFrame_) {
        storeFrame_ = frame;
        nextStore_ = 0;
    }
    std::vector<VertexStore>& stores = vertexStores_[frame & 1];
    if (nextStore_ >= stores.size() && stores.size() < kMaxStoresPerFrame)
        stores.push_back({gl::genBuffers(), 0});
    // Past the most a frame keeps, stores are written again in turn: correct, only not free.
    VertexStore& store = stores[nextStore_ % stores.size()];
    ++nextStore_;
    vertexBuffer_ = store.name;
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // A store is made once at the largest size it was asked for and written over after that:
    // a new store for every segment of every frame costs an allocation and fresh pages each.
    if (bytes > store.bytes) {
        store.bytes = std::max<intptr_t>(bytes, intptr_t(kSegmentFloats + 1) * 4);
        gl::bufferData(GL_ARRAY_BUFFER, store.bytes, nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
    pointAttributesAtVertices();
}

void OpenGLRenderer::pointAttributesAtVertices()
{
    const int32_t stride = 5 * 4;
    gl::vertexAttribPointer(0, 2, GL_FLOAT, false, stride, 0);
    gl::vertexAttribPointer(1, 2, GL_FLOAT, false, stride, 8);
    gl::vertexAttribPointer(2, 1, GL_FLOAT, false, stride, 16);
}

void OpenGLRenderer::bindScreen()
{
    boundId_ = 0;
    gl::bindFramebuffer(GL_FRAMEBUFFER, screen_.getDefaultFramebuffer());
}

float OpenGLRenderer::clampedSide(float requested, float otherSide)
{
    if (!std::isfinite(requested))
        return 1;
    const float limit = float(maxTextureSize());
    if (requested <= limit)
        return requested;
    runtimeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
               clampedInt(requested, INT32_MIN, INT32_MAX, 0), clampedInt(otherSide, INT32_MIN, INT32_MAX, 0),
               maxTextureSize());
    return limit;
}

void OpenGLRenderer::resize(float width, float height)
{
    width = clampedSide(width, height);
    height = clampedSide(height, width);
    bindScreen();
    Renderer::resize(width, height);
    setViewport(width, height);
    runtimeLog(LogLevel::Info, "resize: %f, %f \n", width, height);
}

DisplayRect OpenGLRenderer::rootView() const
{
    const RenderBufferRecord* record = activeId_ ? displayList_.renderBuffer(activeId_) : nullptr;
    const auto* target = record ? static_cast<const Target*>(record->target.get()) : nullptr;
    if (target && target->framebuffer)
        return {0, 0, float(target->width), float(target->height)};
    return Renderer::rootView();
}

void OpenGLRenderer::setViewport(float width, float height)
{
    viewportWidth_ = width;
    viewportHeight_ = height;
    if (program_->name) {
        gl::useProgram(program_->name);
        glUniform2f(program_->projection, width / 2, -height / 2);
    }
    const int32_t limit = maxTextureSize();
    gl::viewport(0, 0, clampedInt(width, 0, limit, 1), clampedInt(height, 0, limit, 1));
}

void OpenGLRenderer::activeBuffer(int32_t id, float width, float height)
{
    Target* target = id >= 1 ? resizeRenderBuffer(id, width, height) : nullptr;
    activeId_ = target ? id : 0;
    if (target) {
        boundId_ = id;
        gl::bindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        setViewport(float(target->width), float(target->height));
    } else {
        bindScreen();
        setViewport(rootState().width, rootState().height);
    }
}

void OpenGLRenderer::getPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size)
{
    if (width <= 0 || height <= 0 || size < size_t(width) * size_t(height) * 4)
        return;
    gl::readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

OpenGLRenderer::Texture* OpenGLRenderer::textureOf(int32_t bitmapDataId)
{
    BitmapDataRecord* data = displayList_.bitmapData(bitmapDataId);
    if (!data)
        return nullptr;
    if (auto made = data->texture())
        return static_cast<Texture*>(made.get());
    if (data->sourceKind == BitmapDataRecord::CustomImage)
        return customImageTexture(*data);
    if (data->sourceKind != BitmapDataRecord::Image) {
        runtimeLog(LogLevel::Warning, "%s getTexture id=%d type =%ld error ", "getTexture", bitmapDataId,
                   long(data->sourceKind));
        return nullptr;
    }
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!images_ || !images_(data->sourceValue, width, height, rgba) || width <= 0 || height <= 0
        || rgba.size() < size_t(width) * size_t(height) * 4)
        return nullptr;
    bool opaque = true;
    for (size_t i = 3; i < size_t(width) * size_t(height) * 4 && opaque; i += 4)
        opaque = rgba[i] == 255;
    auto texture = std::make_shared<Texture>(gl::genTextures(), width, height, opaque);
    gl::bindTexture(GL_TEXTURE_2D, texture->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Texture* made = texture.get();
    data->setTexture(std::move(texture));
    return made;
}

OpenGLRenderer::Target* OpenGLRenderer::renderBufferSourceOf(int32_t bitmapDataId)
{
    BitmapDataRecord* data = displayList_.bitmapData(bitmapDataId);
    if (!data || data->sourceKind != BitmapDataRecord::RenderBuffer)
        return nullptr;
    Target* target = targetOf(data->sourceValue);
    return target && target->texture ? target : nullptr;
}

OpenGLRenderer::Target* OpenGLRenderer::targetOf(int32_t id)
{
    RenderBufferRecord* record = displayList_.renderBuffer(id);
    return record ? static_cast<Target*>(record->target.get()) : nullptr;
}

OpenGLRenderer::Target* OpenGLRenderer::resizeRenderBuffer(int32_t id, float w, float h)
{
    RenderBufferRecord* record = displayList_.renderBuffer(id);
    if (!record)
        return nullptr;
    // Checked before converting: a script's NaN, infinity or 1e8 must reach GL as a size it
    // can make, never as an undefined conversion or a texture the driver cannot allocate.
    auto side = [](float value) { return value >= 1 ? int32_t(value) : 3; };
    const int32_t width = side(clampedSide(w, h)), height = side(clampedSide(h, w));
    if (!record->target)
        record->target = std::make_unique<Target>();
    auto* target = static_cast<Target*>(record->target.get());
    const bool made = target->texture != 0;
    if (made && target->width == width && target->height == height)
        return target;
    if (!made)
        target->texture = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, target->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    target->width = record->width = width;
    target->height = record->height = height;
    if (made) {
        // The stencil storage is made again at the new size when next needed.
        gl::deleteRenderbuffers(target->depthStencil);
        target->depthStencil = 0;
    } else {
        target->framebuffer = gl::genFramebuffers();
        gl::bindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    }
    // Keep the bound target bound: resizing must not redirect the draws that follow.
    const Target* bound = targetOf(boundId_);
    gl::bindFramebuffer(GL_FRAMEBUFFER, bound ? bound->framebuffer : screen_.getDefaultFramebuffer());
    return target;
}

namespace {

// Within this of a whole number, a coordinate in pixels or texels counts as whole: far below
// what moves a pixel centre's sample by a level.
constexpr float kWholeSlack = 1.0f / 2048;

bool whole(float value) { return std::fabs(value - std::nearbyint(value)) <= kWholeSlack; }
bool same(float a, float b) { return std::fabs(a - b) <= kWholeSlack; }

} // namespace

OpenGLRenderer::DrawShortcuts OpenGLRenderer::shortcutsFor(const Texture& texture, int32_t indexCount, int32_t offset) const
{
    DrawShortcuts shortcuts;
    if (!segmentVertices_ || texture.width <= 0 || texture.height <= 0 || offset % 6 != 0 || indexCount % 6 != 0)
        return shortcuts;
    const GLStateCache& gl = screen_.stateCache();
    const bool normalBlend = gl.blendSrcRGB == GL_ONE && gl.blendDstRGB == GL_ONE_MINUS_SRC_ALPHA
        && gl.blendSrcAlpha == GL_ONE && gl.blendDstAlpha == GL_ONE_MINUS_SRC_ALPHA;
    shortcuts.unblended = texture.opaque && normalBlend;
    shortcuts.nearest = whole(viewportWidth_) && whole(viewportHeight_);
    const float tw = float(texture.width), th = float(texture.height);
    // Each quad is four vertices (x, y, u, v, alpha) clockwise from the top-left of its source.
    const float* q = segmentVertices_ + size_t(offset / 6) * 20;
    for (int32_t n = indexCount / 6; n > 0 && (shortcuts.nearest || shortcuts.unblended); --n, q += 20) {
        if (shortcuts.unblended)
            shortcuts.unblended = q[4] == 1 && q[9] == 1 && q[14] == 1 && q[19] == 1;
        if (!shortcuts.nearest)
            continue;
        const bool upright = q[1] == q[6] && q[5] == q[10] && q[16] == q[11] && q[15] == q[0] && q[3] == q[8]
            && q[7] == q[12] && q[18] == q[13] && q[17] == q[2];
        shortcuts.nearest = upright && whole(q[0]) && whole(q[1]) && whole(q[10]) && whole(q[11])
            && whole(q[2] * tw) && whole(q[3] * th) && q[5] != q[0] && q[11] != q[1]
            && same(std::fabs(q[5] - q[0]), std::fabs(q[7] - q[2]) * tw)
            && same(std::fabs(q[11] - q[1]), std::fabs(q[13] - q[3]) * th);
    }
    return shortcuts;
}

void OpenGLRenderer::draw(uint32_t texture, int32_t indexCount, int32_t offset, DrawShortcuts shortcuts)
{
    if (indexCount <= 0)
        return;
    if (pendingCount_ > 0 && texture == pendingTexture_ && offset == pendingOffset_ + pendingCount_
        && shortcuts == pendingShortcuts_) {
        pendingCount_ += indexCount;
        return;
    }
    flushDraw();
    pendingTexture_ = texture;
    pendingOffset_ = offset;
    pendingCount_ = indexCount;
    pendingShortcuts_ = shortcuts;
}

void OpenGLRenderer::flushDraw()
{
    if (pendingCount_ > 0)
        drawNow(pendingTexture_, pendingCount_, pendingOffset_, pendingShortcuts_);
    pendingCount_ = 0;
}

void OpenGLRenderer::drawNow(uint32_t texture, int32_t indexCount, int32_t offset, DrawShortcuts shortcuts)
{
    if (!program_->name || indexCount <= 0)
        return;
    gl::bindTexture(GL_TEXTURE_2D, texture);
    sampleNearest(texture, shortcuts.nearest);
    if (shortcuts.unblended != blendingOff_) {
        if (shortcuts.unblended)
            gl::disable(GL_BLEND);
        else
            gl::enable(GL_BLEND);
        blendingOff_ = shortcuts.unblended;
    }
    gl::useProgram(program_->name);
    glUniform1i(program_->sampler, 0);
    gl::drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, uintptr_t(offset) * 2);
}

void OpenGLRenderer::sampleNearest(uint32_t texture, bool nearest)
{
    // A filter is the texture's own state: it stays nearest while draws want it, and is put
    // back to linear by the first that does not, or at the end of the pass.
    const auto found = std::find(nearestTextures_.begin(), nearestTextures_.end(), texture);
    if (nearest == (found != nearestTextures_.end()))
        return;
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (nearest)
        nearestTextures_.push_back(texture);
    else
        nearestTextures_.erase(found);
}

void OpenGLRenderer::endShortcuts()
{
    if (blendingOff_)
        gl::enable(GL_BLEND);
    blendingOff_ = false;
    for (uint32_t texture : nearestTextures_) {
        gl::bindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    nearestTextures_.clear();
}

void OpenGLRenderer::executeRenderCommands()
{
    const RenderWord* w = words();
    const int32_t used = wordsInUse();
    int32_t offset = 0;
    bool indexMode = false;
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    for (int32_t i = 0; i < 3; ++i)
        gl::enableVertexAttribArray(uint32_t(i));
    pointAttributesAtVertices();
    // Stencil masks: the quad goes to the stencil only, then later draws test its level.
    auto mask = [&](int32_t level, bool push) {
        gl::colorMask(false, false, false, false);
        gl::stencilFunc(GL_EQUAL, push ? level : level + 1, 0xFF);
        gl::stencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
        drawNow(0, 6, offset, DrawShortcuts {});
        gl::stencilFunc(GL_EQUAL, push ? level + 1 : level, 0xFF);
        gl::colorMask(true, true, true, true);
        gl::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        offset += 6;
    };
    for (int32_t pos = 1; pos < used;) {
        const int32_t id = w[pos].i;
        const int32_t size = renderCommandWords(id);
        if (size == 0 || pos + size > used) {
            std::printf("openGLRender undefined cmd id: %d \n", id);
            ++pos;
            continue;
        }
        const RenderWord* a = w + pos + 1;
        if (id != DrawQuads && id != DrawRenderBuffer && id != DrawText && id != DrawGraphics) {
            flushDraw();
            // Blending off was a draw's own shortcut; everything else draws as the state says.
            if (blendingOff_) {
                gl::enable(GL_BLEND);
                blendingOff_ = false;
            }
        }
        switch (id) {
        case ClearScreen:
            gl::clearColor(0, 0, 0, 0);
            gl::clear(GL_COLOR_BUFFER_BIT);
            break;
        case DrawQuads:
        case DrawFilteredQuads:
            // A bitmap data whose source is a render buffer draws that buffer's texture.
            if (Target* target = renderBufferSourceOf(a[0].i); target && id == DrawFilteredQuads)
                drawFiltered(target->texture, a[1].i * 3, offset, a[2].i, float(target->width), float(target->height));
            else if (target)
                draw(target->texture, a[1].i * 3, offset, DrawShortcuts {});
            // A bitmap data without a texture draws nothing rather than black.
            else if (Texture* texture = textureOf(a[0].i); texture && id == DrawFilteredQuads)
                drawFiltered(texture->name, a[1].i * 3, offset, a[2].i, -1, -1);
            else if (texture)
                draw(texture->name, a[1].i * 3, offset, shortcutsFor(*texture, a[1].i * 3, offset));
            offset += a[1].i * 3;
            break;
        case SetBlendMode: {
            static const uint32_t pairs[4][2] = {
                {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {GL_ONE, GL_ONE}, {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA}, {GL_ZERO, GL_SRC_ALPHA}};
            if (a[0].i >= 0 && a[0].i < 4)
                gl::blendFunc(pairs[a[0].i][0], pairs[a[0].i][1]);
            break;
        }
        case SetRenderTarget: {
            const int32_t targetId = a[0].i != 0 ? a[0].i : activeId_;
            const Target* bound = targetOf(targetId);
            if (bound && bound->framebuffer) {
                boundId_ = targetId;
                gl::bindFramebuffer(GL_FRAMEBUFFER, bound->framebuffer);
                // The command's size, unless the buffer could not be made that large.
                if (a[0].i != 0 && a[1].f <= float(bound->width) + 1 && a[2].f <= float(bound->height) + 1)
                    setViewport(a[1].f, a[2].f);
                else
                    setViewport(float(bound->width), float(bound->height));
            } else {
                bindScreen();
                setViewport(rootState().width, rootState().height);
            }
            break;
        }
        case ResizeRenderBuffer: resizeRenderBuffer(a[0].i, a[1].f, a[2].f); break;
        case DrawRenderBuffer:
        case DrawFilteredRenderBuffer:
            // A filter's texture size is the node units the buffer holds, so that its distances
            // are node units also where a pass holds fewer texels than units.
            if (Target* target = targetOf(a[0].i); target && target->texture && id == DrawFilteredRenderBuffer)
                drawFiltered(target->texture, a[1].i * 3, offset, a[2].i, unitsOr(a[3].f, target->width),
                             unitsOr(a[4].f, target->height));
            else if (target && target->texture)
                draw(target->texture, a[1].i * 3, offset, DrawShortcuts {});
            offset += a[1].i * 3;
            break;
        case EnableScissor: {
            gl::enable(GL_SCISSOR_TEST);
            // Rectangles come from node geometry, which a script can make anything.
            gl::scissor(clampedInt(a[0].f, INT32_MIN, INT32_MAX, 0), clampedInt(viewportHeight_ + a[1].f, INT32_MIN, INT32_MAX, 0),
                        clampedInt(a[2].f, 0, INT32_MAX, 0), clampedInt(a[3].f, 0, INT32_MAX, 0));
            break;
        }
        case DisableScissor: gl::disable(GL_SCISSOR_TEST); break;
        case EnableStencil:
            if (Target* bound = targetOf(boundId_))
                bound->ensureStencil();
            gl::enable(GL_STENCIL_TEST);
            break;
        case DisableStencil: gl::disable(GL_STENCIL_TEST); break;
        case PushMask: mask(a[0].i, true); break;
        case PopMask: mask(a[0].i, false); break;
        case ClearBuffers:
            if (a[0].i)
                gl::clear(GL_COLOR_BUFFER_BIT);
            if (a[1].i)
                gl::clear(GL_DEPTH_BUFFER_BIT);
            if (a[2].i)
                gl::clear(GL_STENCIL_BUFFER_BIT);
            break;
        case UploadVertices:
            segmentVertices_ = nullptr;
            if (a[0].i >= 1 && a[1].i >= a[0].i && a[1].i <= kVertexFloats) {
                uploadVertices(vertices() + a[0].i, intptr_t(a[1].i - a[0].i) * 4);
                if (!indexMode)
                    segmentVertices_ = vertices() + a[0].i;
            }
            offset = 0;
            break;
        case DrawGlyphs:
            drawGlyphs(uint32_t(a[0].i), a[1].i * 3, offset, uint32_t(a[2].i));
            offset += a[1].i * 3;
            break;
        case SetIndexMode: indexMode = a[0].i == 1; break;
        case UploadIndices:
            if (indexMode) {
                if (a[0].i >= 1 && a[1].i >= a[0].i && a[1].i <= kIndices) {
                    gl::bufferData(GL_ELEMENT_ARRAY_BUFFER, intptr_t(a[1].i - a[0].i) * 2, indices() + a[0].i,
                                   GL_DYNAMIC_DRAW);
                    fixedIndices_ = false;
                }
            } else if (!fixedIndices_) {
                uploadFixedIndices();
            }
            offset = 0;
            break;
        default:
            // Text and graphics draw their node's texture when it holds a drawing, the filtered
            // forms through their filter; the indices are consumed either way so that later
            // draws stay aligned.
            if (id == DrawText || id == DrawGraphics || id == DrawFilteredText || id == DrawFilteredGraphics) {
                const bool text = id == DrawText || id == DrawFilteredText;
                const uint32_t texture = NodeTexture::drawable(displayList_, a[0].i, text);
                if (texture && (id == DrawFilteredText || id == DrawFilteredGraphics))
                    drawFiltered(texture, a[1].i * 3, offset, a[2].i, -1, -1);
                else if (texture)
                    draw(texture, a[1].i * 3, offset, DrawShortcuts {});
                offset += a[1].i * 3;
            }
            break;
        }
        pos += size;
    }
    flushDraw();
    endShortcuts();
    segmentVertices_ = nullptr;
}

int32_t OpenGLRenderer::addCustomImage(const uint8_t* data, size_t size, int32_t width, int32_t height,
                                       int32_t mipmaps, uint32_t format)
{
    return customImages_->add(data, size, width, height, mipmaps, format);
}

OpenGLRenderer::Texture* OpenGLRenderer::customImageTexture(BitmapDataRecord& data)
{
    // The image's bytes are given up once its texture is made; an id that names no image
    // leaves the bitmap data without a texture rather than with an empty one.
    std::optional<CustomImageStore::Image> image = customImages_->take(data.sourceValue);
    if (!image) {
        runtimeLog(LogLevel::Warning, "%s cannot find pvr Image id = %d! ", "deleteCustomImage", data.sourceValue);
        return nullptr;
    }
    const uint32_t name = CustomImageStore::makeTexture(data.sourceValue, *image);
    if (!name)
        return nullptr;
    auto texture = std::make_shared<Texture>(name);
    Texture* made = texture.get();
    data.setTexture(std::move(texture));
    return made;
}

void OpenGLRenderer::drawGlyphs(uint32_t texture, int32_t indexCount, int32_t offset, uint32_t tint)
{
    ShaderProgram& program = programs_->forGlyphs();
    if (!program.valid() || !texture || indexCount <= 0)
        return;
    gl::bindTexture(GL_TEXTURE_2D, texture);
    gl::useProgram(program.name());
    program.setUniforms(nullptr, viewportWidth_, viewportHeight_, -1, -1);
    for (const ShaderProgram::Uniform& u : program.uniforms()) {
        if (u.name == "uTint")
            glUniform4f(u.location, float(tint >> 24) / 255, float((tint >> 16) & 0xFF) / 255,
                        float((tint >> 8) & 0xFF) / 255, float(tint & 0xFF) / 255);
    }
    gl::drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, uintptr_t(offset) * 2);
}

void OpenGLRenderer::drawFiltered(uint32_t texture, int32_t indexCount, int32_t offset, int32_t filterId,
                                  float textureWidth, float textureHeight)
{
    const std::shared_ptr<FilterRecord> filter = displayList_.filter(filterId);
    ShaderProgram* program = filter ? programs_->forFilter(*filter) : nullptr;
    if (!program || !program->valid() || indexCount <= 0)
        return;
    gl::bindTexture(GL_TEXTURE_2D, texture);
    sampleNearest(texture, false);
    gl::useProgram(program->name());
    program->setUniforms(filter.get(), viewportWidth_, viewportHeight_, textureWidth, textureHeight);
    gl::drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, uintptr_t(offset) * 2);
}

} // namespace tolvan
