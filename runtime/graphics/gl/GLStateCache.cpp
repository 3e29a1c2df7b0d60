#include "runtime/graphics/gl/GLStateCache.h"

#include "runtime/core/NativeObject.h"

#include <epoxy/gl.h>

namespace tolvan {
namespace {

GLStateCache* current = nullptr;

// The texture targets of GLES 3, which a GLES 2 context never binds but the cache keeps slots for.
constexpr uint32_t kTexture3D = 0x806F;
constexpr uint32_t kTexture2DArray = 0x8C1A;

int32_t readLimit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value > 0 ? value : 0;
}

} // namespace

GLStateCache* currentStateCache() { return current; }

GLStateCache::GLStateCache()
{
    textureUnitCount = readLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    textureRefs_.assign(size_t(textureUnitCount), TextureRefs{});
}

GLStateCache::~GLStateCache()
{
    if (current == this)
        current = nullptr;
    for (auto& unit : textureRefs_) {
        for (auto*& slot : unit)
            store(slot, nullptr);
    }
}

void GLStateCache::buildVertexAttribs()
{
    vertexAttribCount = readLimit(GL_MAX_VERTEX_ATTRIBS);
    vertexAttribs.assign(size_t(vertexAttribCount), GLVertexAttrib{});
}

void GLStateCache::makeCurrent()
{
    if (current != this)
        current = this;
}

int GLStateCache::capabilityIndex(uint32_t cap)
{
    switch (cap) {
    case GL_BLEND: return Blend;
    case GL_CULL_FACE: return CullFace;
    case GL_DEPTH_TEST: return DepthTest;
    case GL_DITHER: return Dither;
    case GL_POLYGON_OFFSET_FILL: return PolygonOffsetFill;
    case GL_SAMPLE_ALPHA_TO_COVERAGE: return SampleAlphaToCoverage;
    case GL_SAMPLE_COVERAGE: return SampleCoverage;
    case GL_SCISSOR_TEST: return ScissorTest;
    case GL_STENCIL_TEST: return StencilTest;
    default: return -1;
    }
}

void GLStateCache::recordActiveTexture(uint32_t unit)
{
    const uint32_t index = unit - GL_TEXTURE0;
    if (unit < GL_TEXTURE0 || index >= uint32_t(textureUnitCount))
        return;
    activeUnit = index;
}

void GLStateCache::recordBindTexture(uint32_t target, uint32_t name)
{
    textureTarget = int32_t(target);
    texture = name;
}

void GLStateCache::recordBindBuffer(uint32_t target, uint32_t buffer)
{
    if (target == GL_ARRAY_BUFFER)
        arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        elementArrayBuffer = buffer;
}

void GLStateCache::recordDeleteBuffer(uint32_t buffer)
{
    if (arrayBuffer == buffer)
        arrayBuffer = 0;
    if (elementArrayBuffer == buffer)
        elementArrayBuffer = 0;
    // GL takes a deleted buffer away from the attributes of the context that deleted it too.
    for (GLVertexAttrib& attrib : vertexAttribs) {
        if (attrib.buffer == buffer)
            attrib.buffer = 0;
    }
}

void GLStateCache::recordEnable(uint32_t cap, bool on)
{
    const int index = capabilityIndex(cap);
    if (index >= 0)
        enabled[size_t(index)] = on;
}

void GLStateCache::recordBlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha)
{
    blendSrcRGB = srcRGB;
    blendDstRGB = dstRGB;
    blendSrcAlpha = srcAlpha;
    blendDstAlpha = dstAlpha;
}

namespace {

bool facesOf(uint32_t face, bool& front, bool& back)
{
    front = face == GL_FRONT || face == GL_FRONT_AND_BACK;
    back = face == GL_BACK || face == GL_FRONT_AND_BACK;
    return front || back;
}

} // namespace

void GLStateCache::recordStencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask)
{
    bool front, back;
    if (!facesOf(face, front, back))
        return;
    if (front) {
        stencilFuncFront = func;
        stencilRefFront = ref;
        stencilValueMaskFront = mask;
    }
    if (back) {
        stencilFuncBack = func;
        stencilRefBack = ref;
        stencilValueMaskBack = mask;
    }
}

void GLStateCache::recordStencilMaskSeparate(uint32_t face, uint32_t mask)
{
    bool front, back;
    if (!facesOf(face, front, back))
        return;
    if (front)
        stencilWriteMaskFront = mask;
    if (back)
        stencilWriteMaskBack = mask;
}

void GLStateCache::recordStencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass)
{
    bool front, back;
    if (!facesOf(face, front, back))
        return;
    if (front) {
        stencilFailFront = fail;
        stencilZFailFront = zfail;
        stencilZPassFront = zpass;
    }
    if (back) {
        stencilFailBack = fail;
        stencilZFailBack = zfail;
        stencilZPassBack = zpass;
    }
}

void GLStateCache::recordVertexAttribArray(uint32_t index, bool on)
{
    if (index >= uint32_t(vertexAttribCount))
        return;
    vertexAttribs[index].enabled = on;
}

void GLStateCache::recordVertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized,
                                             int32_t stride, uintptr_t offset)
{
    if (index >= uint32_t(vertexAttribCount))
        return;
    auto& attrib = vertexAttribs[index];
    attrib.size = size;
    attrib.type = type;
    attrib.normalized = normalized;
    attrib.stride = stride;
    attrib.offset = offset;
    attrib.buffer = arrayBuffer;
}

void GLStateCache::store(NativeObject*& slot, NativeObject* texture)
{
    if (slot == texture)
        return;
    NativeObject::addRef(texture);
    NativeObject* old = slot;
    slot = texture;
    NativeObject::unref(old);
}

void GLStateCache::holdBoundTexture(NativeObject* held)
{
    if (activeUnit >= textureRefs_.size())
        return;
    auto& unit = textureRefs_[activeUnit];
    if (held && int32_t(activeUnit) >= heldUnitBound_)
        heldUnitBound_ = int32_t(activeUnit) + 1;
    switch (uint32_t(textureTarget)) {
    case GL_TEXTURE_2D: store(unit[Slot2D], held); break;
    case GL_TEXTURE_CUBE_MAP: store(unit[SlotCubeMap], held); break;
    case kTexture3D: store(unit[Slot3D], held); break;
    case kTexture2DArray: store(unit[Slot2DArray], held); break;
    default: break;
    }
}

void GLStateCache::dropTextureEverywhere(NativeObject* held)
{
    if (!held)
        return;
    for (auto& unit : textureRefs_) {
        for (TextureSlot slot : {Slot2D, Slot3D, Slot2DArray, SlotCubeMap}) {
            if (unit[slot] == held)
                store(unit[slot], nullptr);
        }
    }
}

NativeObject* GLStateCache::heldTexture(int unit, TextureSlot slot) const
{
    if (unit < 0 || size_t(unit) >= textureRefs_.size() || slot < 0 || slot >= SlotCount)
        return nullptr;
    return textureRefs_[size_t(unit)][slot];
}

} // namespace tolvan
