#include "base/RuntimeLog.h"
#include "runtime/core/NativeObject.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLStateCache.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace tolvan;

namespace {

class GLStateCacheTest : public tolvan::test::HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        cache = &screen->stateCache();
    }
    void TearDown() override
    {
        screen.reset();
        HeadlessGLTest::TearDown();
    }
    std::unique_ptr<GLContext> screen;
    GLStateCache* cache = nullptr;
};

GLint getInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Every recorded field against what GL itself reports.
void expectCacheMatchesGl(const GLStateCache& c, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(GLint(c.activeUnit), getInt(GL_ACTIVE_TEXTURE) - GL_TEXTURE0);
    EXPECT_EQ(GLint(c.arrayBuffer), getInt(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GLint(c.elementArrayBuffer), getInt(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GLint(c.framebuffer), getInt(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(GLint(c.renderbuffer), getInt(GL_RENDERBUFFER_BINDING));
    EXPECT_EQ(GLint(c.program), getInt(GL_CURRENT_PROGRAM));
    if (c.textureTarget == GL_TEXTURE_2D) {
        EXPECT_EQ(GLint(c.texture), getInt(GL_TEXTURE_BINDING_2D));
    }
    const GLenum caps[] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL,
                           GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    for (GLenum cap : caps)
        EXPECT_EQ(c.enabled[size_t(GLStateCache::capabilityIndex(cap))], bool(glIsEnabled(cap))) << std::hex << cap;
    EXPECT_EQ(GLint(c.blendSrcRGB), getInt(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GLint(c.blendSrcAlpha), getInt(GL_BLEND_SRC_ALPHA));
    EXPECT_EQ(GLint(c.blendDstRGB), getInt(GL_BLEND_DST_RGB));
    EXPECT_EQ(GLint(c.blendDstAlpha), getInt(GL_BLEND_DST_ALPHA));
    EXPECT_EQ(GLint(c.stencilFuncFront), getInt(GL_STENCIL_FUNC));
    EXPECT_EQ(GLint(c.stencilFuncBack), getInt(GL_STENCIL_BACK_FUNC));
    // GL reports the reference clamped to the stencil bits of the bound framebuffer; the cache
    // keeps the value it was given.
    const GLint stencilMax = (1 << getInt(GL_STENCIL_BITS)) - 1;
    EXPECT_EQ(std::clamp(c.stencilRefFront, 0, stencilMax), getInt(GL_STENCIL_REF));
    EXPECT_EQ(std::clamp(c.stencilRefBack, 0, stencilMax), getInt(GL_STENCIL_BACK_REF));
    // GL reports masks clipped to the stencil bits of the framebuffer: compare the low 8.
    EXPECT_EQ(c.stencilValueMaskFront & 0xFF, uint32_t(getInt(GL_STENCIL_VALUE_MASK)) & 0xFF);
    EXPECT_EQ(c.stencilValueMaskBack & 0xFF, uint32_t(getInt(GL_STENCIL_BACK_VALUE_MASK)) & 0xFF);
    EXPECT_EQ(c.stencilWriteMaskFront & 0xFF, uint32_t(getInt(GL_STENCIL_WRITEMASK)) & 0xFF);
    EXPECT_EQ(c.stencilWriteMaskBack & 0xFF, uint32_t(getInt(GL_STENCIL_BACK_WRITEMASK)) & 0xFF);
    EXPECT_EQ(GLint(c.stencilFailFront), getInt(GL_STENCIL_FAIL));
    EXPECT_EQ(GLint(c.stencilFailBack), getInt(GL_STENCIL_BACK_FAIL));
    EXPECT_EQ(GLint(c.stencilZFailFront), getInt(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(GLint(c.stencilZFailBack), getInt(GL_STENCIL_BACK_PASS_DEPTH_FAIL));
    EXPECT_EQ(GLint(c.stencilZPassFront), getInt(GL_STENCIL_PASS_DEPTH_PASS));
    EXPECT_EQ(GLint(c.stencilZPassBack), getInt(GL_STENCIL_BACK_PASS_DEPTH_PASS));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c.clearColor[size_t(i)], clear[i]);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.colorMask[size_t(i)], bool(mask[i]));
    GLint box[4];
    if (c.scissorBox.width >= 0) {
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(c.scissorBox, (GLBox{box[0], box[1], box[2], box[3]}));
    }
    if (c.viewportBox.width >= 0) {
        glGetIntegerv(GL_VIEWPORT, box);
        EXPECT_EQ(c.viewportBox, (GLBox{box[0], box[1], box[2], box[3]}));
    }
    EXPECT_EQ(GLint(c.cullFaceMode), getInt(GL_CULL_FACE_MODE));
    EXPECT_EQ(GLint(c.frontFace), getInt(GL_FRONT_FACE));
    EXPECT_EQ(c.packAlignment, getInt(GL_PACK_ALIGNMENT));
    EXPECT_EQ(c.unpackAlignment, getInt(GL_UNPACK_ALIGNMENT));
    ASSERT_EQ(c.vertexAttribCount, getInt(GL_MAX_VERTEX_ATTRIBS));
    for (int i = 0; i < c.vertexAttribCount; ++i) {
        const auto& attrib = c.vertexAttribs[size_t(i)];
        GLint value = 0;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(attrib.enabled, bool(value)) << "attribute " << i;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(attrib.size, value) << "attribute " << i;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
        EXPECT_EQ(GLint(attrib.type), value) << "attribute " << i;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        EXPECT_EQ(attrib.normalized, bool(value)) << "attribute " << i;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(attrib.stride, value) << "attribute " << i;
        void* pointer = nullptr;
        glGetVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(attrib.offset, reinterpret_cast<uintptr_t>(pointer)) << "attribute " << i;
    }
}

struct CountedTexture : NativeObject {
    explicit CountedTexture(int* destroyed) : destroyed(destroyed) {}
    ~CountedTexture() override { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST_F(GLStateCacheTest, FreshCacheHoldsTheDefaults)
{
    EXPECT_TRUE(cache->enabled[GLStateCache::Dither]);
    EXPECT_FALSE(cache->enabled[GLStateCache::Blend]);
    EXPECT_EQ(cache->blendSrcRGB, uint32_t(GL_ONE));
    EXPECT_EQ(cache->blendDstAlpha, uint32_t(GL_ZERO));
    EXPECT_EQ(cache->stencilFuncBack, uint32_t(GL_ALWAYS));
    EXPECT_EQ(cache->stencilValueMaskFront, 0xFFFFFFFFu);
    EXPECT_EQ(cache->stencilZPassBack, uint32_t(GL_KEEP));
    EXPECT_EQ(cache->scissorBox.width, -1);
    EXPECT_EQ(cache->cullFaceMode, uint32_t(GL_BACK));
    EXPECT_EQ(cache->frontFace, uint32_t(GL_CCW));
    EXPECT_EQ(cache->textureUnitCount, getInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    // The screen context bound its framebuffer; nothing else differs from a fresh GL context.
    expectCacheMatchesGl(*cache, "fresh");
}

TEST_F(GLStateCacheTest, WrapperCallsKeepTheCacheInStepWithGl)
{
    const uint32_t buffers[2] = {gl::genBuffers(), gl::genBuffers()};
    const uint32_t texture = gl::genTextures();
    const uint32_t framebuffer = gl::genFramebuffers();
    const uint32_t renderbuffer = gl::genRenderbuffers();
    const uint32_t vertex = DrawingBuffer::createShader(GL_VERTEX_SHADER, "attribute vec4 p; void main() { gl_Position = p; }");
    const uint32_t fragment = DrawingBuffer::createShader(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }");
    const uint32_t program = gl::createProgram();
    gl::attachShader(program, vertex);
    gl::attachShader(program, fragment);
    gl::linkProgram(program);

    struct Call {
        const char* what;
        std::function<void()> call;
    };
    const Call calls[] = {
        {"activeTexture", [] { gl::activeTexture(GL_TEXTURE3); }},
        {"bindTexture", [&] { gl::bindTexture(GL_TEXTURE_2D, texture); }},
        {"bindBuffer array", [&] { gl::bindBuffer(GL_ARRAY_BUFFER, buffers[0]); }},
        {"bindBuffer element", [&] { gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]); }},
        {"bindFramebuffer", [&] { gl::bindFramebuffer(GL_FRAMEBUFFER, framebuffer); }},
        {"bindRenderbuffer", [&] { gl::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer); }},
        {"useProgram", [&] { gl::useProgram(program); }},
        {"enable", [] {
             gl::enable(GL_BLEND);
             gl::enable(GL_STENCIL_TEST);
             gl::enable(GL_SCISSOR_TEST);
             gl::enable(GL_POLYGON_OFFSET_FILL);
         }},
        {"disable", [] {
             gl::disable(GL_DITHER);
             gl::disable(GL_SCISSOR_TEST);
         }},
        {"blendFunc", [] { gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
        {"blendFuncSeparate", [] { gl::blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_DST_ALPHA); }},
        {"colorMask", [] { gl::colorMask(true, false, true, false); }},
        {"clearColor", [] { gl::clearColor(0.25f, 0.5f, 0.75f, 1.0f); }},
        {"cullFace", [] { gl::cullFace(GL_FRONT); }},
        {"frontFace", [] { gl::frontFace(GL_CW); }},
        {"scissor", [] { gl::scissor(1, 2, 3, 4); }},
        {"viewport", [] { gl::viewport(5, 6, 7, 8); }},
        {"stencilFunc", [] { gl::stencilFunc(GL_LESS, 3, 0x0F); }},
        {"stencilFuncSeparate", [] { gl::stencilFuncSeparate(GL_BACK, GL_GEQUAL, 5, 0x3C); }},
        {"stencilMask", [] { gl::stencilMask(0x77); }},
        {"stencilMaskSeparate", [] { gl::stencilMaskSeparate(GL_FRONT, 0x11); }},
        {"stencilMaskSeparate both", [] { gl::stencilMaskSeparate(GL_FRONT_AND_BACK, 0x22); }},
        {"stencilOp", [] { gl::stencilOp(GL_ZERO, GL_REPLACE, GL_INCR); }},
        {"stencilOpSeparate", [] { gl::stencilOpSeparate(GL_FRONT, GL_INVERT, GL_DECR, GL_INCR_WRAP); }},
        {"enableVertexAttribArray", [] { gl::enableVertexAttribArray(2); }},
        {"vertexAttribPointer", [] { gl::vertexAttribPointer(2, 3, GL_UNSIGNED_BYTE, true, 12, 4); }},
        {"enable and disable another attribute", [] {
             gl::enableVertexAttribArray(1);
             gl::disableVertexAttribArray(1);
         }},
        {"bindBuffer on an unknown target records nothing", [] { glGetError(); gl::bindBuffer(0x1234, 99); glGetError(); }},
        {"a stencil face of neither side records nothing", [] {
             gl::stencilMaskSeparate(GL_LEFT, 0x55);
             glGetError();
         }},
        {"an attribute index beyond the records", [&] {
             gl::enableVertexAttribArray(uint32_t(cache->vertexAttribCount));
             glGetError();
         }},
        {"a texture unit beyond the records", [&] {
             gl::activeTexture(GL_TEXTURE0 + uint32_t(cache->textureUnitCount));
             glGetError();
         }},
        {"deleting an unbound buffer changes nothing", [] {
             const uint32_t spare = gl::genBuffers();
             gl::deleteBuffers(spare);
         }},
    };
    for (const auto& c : calls) {
        c.call();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        expectCacheMatchesGl(*cache, c.what);
    }
    EXPECT_EQ(cache->activeUnit, 3u);
    EXPECT_EQ(cache->arrayBuffer, buffers[0]);
    EXPECT_EQ(cache->stencilWriteMaskFront, 0x22u);
    EXPECT_EQ(cache->stencilWriteMaskBack, 0x22u);

    // Deleting bound buffers clears exactly those bindings.
    gl::deleteBuffers(buffers[0]);
    EXPECT_EQ(cache->arrayBuffer, 0u);
    EXPECT_EQ(cache->elementArrayBuffer, buffers[1]);
    gl::deleteBuffers(buffers[1]);
    expectCacheMatchesGl(*cache, "after deleting buffers");

    gl::useProgram(0);
    gl::deleteProgram(program);
    gl::deleteShader(vertex);
    gl::deleteShader(fragment);
    gl::bindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
    gl::deleteFramebuffers(framebuffer);
}

TEST_F(GLStateCacheTest, BoundTexturesAreHeldUntilReplacedOrDeleted)
{
    int destroyed = 0;
    auto* first = new CountedTexture(&destroyed);
    auto* second = new CountedTexture(&destroyed);

    gl::activeTexture(GL_TEXTURE0);
    gl::bindTexture(GL_TEXTURE_2D, 1);
    cache->holdBoundTexture(first);
    NativeObject::unref(first); // the cache's reference keeps it
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(cache->heldTexture(0, GLStateCache::Slot2D), first);

    gl::bindTexture(GL_TEXTURE_2D, 2);
    cache->holdBoundTexture(second);
    EXPECT_EQ(destroyed, 1); // the first lost its last reference
    gl::bindTexture(GL_TEXTURE_CUBE_MAP, 2);
    cache->holdBoundTexture(second);
    gl::activeTexture(GL_TEXTURE2);
    gl::bindTexture(GL_TEXTURE_2D, 2);
    cache->holdBoundTexture(second);
    EXPECT_EQ(cache->heldTexture(0, GLStateCache::SlotCubeMap), second);
    EXPECT_EQ(cache->heldTexture(2, GLStateCache::Slot2D), second);

    cache->dropTextureEverywhere(second);
    EXPECT_EQ(cache->heldTexture(0, GLStateCache::Slot2D), nullptr);
    EXPECT_EQ(cache->heldTexture(0, GLStateCache::SlotCubeMap), nullptr);
    EXPECT_EQ(cache->heldTexture(2, GLStateCache::Slot2D), nullptr);
    EXPECT_EQ(destroyed, 1);
    NativeObject::unref(second);
    EXPECT_EQ(destroyed, 2);

    // A texture still held when its context goes is released with the cache.
    auto* third = new CountedTexture(&destroyed);
    cache->holdBoundTexture(third);
    NativeObject::unref(third);
    screen.reset();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(GLStateCacheTest, CallLayerReadsNamesAndLogs)
{
    const uint32_t vertex = DrawingBuffer::createShader(
        GL_VERTEX_SHADER, "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v; uniform vec4 u_tint;"
                          " void main() { gl_Position = a_position * u_tint; v = a_coord; }");
    const uint32_t fragment = DrawingBuffer::createShader(
        GL_FRAGMENT_SHADER, "precision mediump float; varying vec2 v; void main() { gl_FragColor = vec4(v, 0.0, 1.0); }");
    ASSERT_NE(vertex, 0u);
    ASSERT_NE(fragment, 0u);
    const uint32_t program = gl::createProgram();
    gl::attachShader(program, vertex);
    gl::attachShader(program, fragment);
    gl::bindAttribLocation(program, 0, "a_position");
    gl::bindAttribLocation(program, 1, "a_coord");
    gl::linkProgram(program);

    gl::ActiveInfo info;
    ASSERT_TRUE(gl::getActiveUniform(program, 0, info));
    EXPECT_EQ(info.name, "u_tint");
    EXPECT_EQ(info.type, uint32_t(GL_FLOAT_VEC4));
    EXPECT_EQ(info.size, 1);
    ASSERT_TRUE(gl::getActiveAttrib(program, 0, info));
    EXPECT_TRUE(info.name == "a_position" || info.name == "a_coord") << info.name;
    EXPECT_FALSE(gl::getActiveAttrib(0, 0, info));
    EXPECT_FALSE(gl::getActiveUniform(program, 7, info));
    EXPECT_TRUE(info.name.empty());
    EXPECT_EQ(gl::getProgramInfoLog(program).find('\0'), std::string::npos);

    // A compile failure logs at most 200 bytes of the compiler's log.
    std::string broken = "void main() {";
    for (int i = 0; i < 40; ++i)
        broken += " undefined_name_" + std::to_string(i) + " = 1;";
    broken += " }";
    testing::internal::CaptureStderr();
    EXPECT_EQ(DrawingBuffer::createShader(GL_FRAGMENT_SHADER, broken.c_str()), 0u);
    const std::string logged = testing::internal::GetCapturedStderr();
    const std::string prefix = "DrawingBuffer::createShader fail: ";
    const auto at = logged.find(prefix);
    ASSERT_NE(at, std::string::npos) << logged;
    const auto end = logged.find('\n', at);
    EXPECT_LE(end - at - prefix.size(), 200u);
    EXPECT_GT(end - at - prefix.size(), 0u);

    // readPixels without a destination makes no call (and so cannot write anywhere).
    glGetError();
    gl::readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    gl::deleteProgram(program);
    gl::deleteShader(vertex);
    gl::deleteShader(fragment);
}
