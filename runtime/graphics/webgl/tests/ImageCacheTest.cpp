#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLTexture.h"
#include "runtime/graphics/webgl/tests/support/WebGLTesting.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr Rgba kRed{255, 0, 0, 255};

// Textures made by a script from an image file, then memory runs low and comes back.
class ImageCacheTest : public tolvan::test::WebGLTest {
protected:
    void SetUp() override
    {
        WebGLTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string path = log.home().file("red.png");
        tolvan::test::writeImageFile(path, tolvan::test::quadrantImage(8, 8, kRed, kRed, kRed, kRed), 8, 8, false);
        Image* image = Image::create();
        image->loadByPath(path);
        exposeImage(image, "image");
        NativeObject::unref(image);
        run("var gl = tolvan_native.WebGLRenderingContext.create(true);");
        run(tolvan::test::kQuadScript);
        run(R"(
            function fromImage() {
                var t = gl.createTexture();
                gl.bindTexture(0x0DE1, t);
                gl.texImage2D(0x0DE1, 0, 0x1908, 0x1908, 0x1401, image);
                gl.texParameteri(0x0DE1, 0x2801, 0x2600);
                gl.texParameteri(0x0DE1, 0x2800, 0x2600);
                return t;
            }
            var elements = gl.createBuffer();
            gl.bindBuffer(0x8893, elements);
            gl.bufferData(0x8893, new Uint16Array([0, 1, 2, 2, 1, 3]), 0x88E4);
            function drawIndexed(t) {
                drawQuad(null, [0, 0, 0, 0], 0);   // sets the program and attributes up
                gl.clearColor(0, 0, 0, 0); gl.clear(0x4000);
                gl.bindTexture(0x0DE1, t);
                gl.uniform1f(gl.getUniformLocation(quadProgram, 'u_textured'), 1);
                gl.drawElements(4, 6, 0x1403, 0);
            }
            function drawPlain(t) { gl.clearColor(0, 0, 0, 0); gl.clear(0x4000); drawQuad(t); }
        )");
    }

    WebGLTexture* record(const char* name)
    {
        JSValueRef value = run(name);
        return dynamic_cast<WebGLTexture*>(privateNativeObject(context, value));
    }
    std::string centre() { return runString("px(32, 32)"); }
};

TEST_F(ImageCacheTest, UnusedImageTexturesBecomePlaceholdersAndComeBackWhenMemoryReturns)
{
    run("var drawnByArrays = fromImage(); var unused = fromImage(); var fromArray = gl.createTexture();"
        "gl.bindTexture(0x0DE1, fromArray);"
        "gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, new Uint8Array([255,0,0,255]));");
    WebGLTexture* arrays = record("drawnByArrays");
    WebGLTexture* idle = record("unused");
    WebGLTexture* plain = record("fromArray");
    ASSERT_TRUE(arrays && idle && plain);
    EXPECT_TRUE(arrays->hasSource);
    EXPECT_FALSE(plain->hasSource);

    imageCache->setLowMemory(true);
    // The pass has its budget; a second switch on without one off runs no second trim.
    imageCache->setLowMemory(true);
    while (imageCache->restoreQueueSize())
        imageCache->setLowMemory(true), imageCache->setLowMemory(false), imageCache->setLowMemory(true);
    EXPECT_TRUE(idle->placeholder);
    EXPECT_TRUE(arrays->placeholder);
    EXPECT_FALSE(plain->placeholder) << "script arrays are never evicted";
    run("drawPlain(drawnByArrays)");
    EXPECT_EQ(centre(), "0,0,0,0") << "the 1x1 transparent placeholder";

    // Memory is back: every placeholder comes back within a few frames, drawn or not.
    imageCache->setLowMemory(false);
    for (int frame = 0; frame < 10 && imageCache->restoreQueueSize(); ++frame)
        imageCache->setLowMemory(false);
    EXPECT_FALSE(idle->placeholder);
    EXPECT_FALSE(arrays->placeholder);
    run("drawPlain(drawnByArrays)");
    EXPECT_EQ(centre(), "255,0,0,255");
}

TEST_F(ImageCacheTest, DrawsQueueTexturesTheLowMemoryStateLeftAsPlaceholders)
{
    run("var t = fromImage();");
    WebGLTexture* texture = record("t");
    imageCache->setLowMemory(true);
    ASSERT_TRUE(texture->placeholder);
    run("drawIndexed(t)");
    EXPECT_TRUE(texture->queued) << "drawElements asks for it back";
    EXPECT_EQ(imageCache->restoreQueueSize(), 1u);
    // Still low: it waits. The next frame with memory back restores it.
    imageCache->setLowMemory(true);
    EXPECT_TRUE(texture->placeholder);
    imageCache->setLowMemory(false);
    EXPECT_FALSE(texture->placeholder);
    run("drawIndexed(t)");
    EXPECT_EQ(centre(), "255,0,0,255");
}

TEST_F(ImageCacheTest, DeletedTexturesLeaveTheCache)
{
    run("var t = fromImage(); gl.bindTexture(0x0DE1, t);");
    WebGLTexture* texture = record("t");
    const size_t before = imageCache->records().size();
    EXPECT_EQ(imageCache->current(), texture);
    run("gl.deleteTexture(t); gl.deleteTexture(t);");
    EXPECT_EQ(imageCache->current(), nullptr);
    EXPECT_EQ(imageCache->records().size(), before - 1);
    imageCache->setLowMemory(true);
    imageCache->setLowMemory(false);
    EXPECT_EQ(runNumber("gl.getError()"), 0);
}

TEST_F(ImageCacheTest, ImagesStillLoadingGiveATransparentTexel)
{
    run("var loading = new tolvan_native.Image(); var t = gl.createTexture(); gl.bindTexture(0x0DE1, t);"
        "gl.texImage2D(0x0DE1, 0, 0x1908, 0x1908, 0x1401, loading);"
        "gl.texParameteri(0x0DE1, 0x2801, 0x2600); gl.texParameteri(0x0DE1, 0x2800, 0x2600);"
        "drawPlain(t);");
    EXPECT_EQ(centre(), "0,0,0,0");
    run("gl.texImage2D(0x0DE1, 0, 0x1908, 0x1907, 0x1401, image)");
    EXPECT_NE(log.all().find("texImage2D: format must be the same as internalformat"), std::string::npos);
    run("gl.texImage2D(0x0DE1, 0, 0x1908, 0x1908, 0x8363, image)");
    EXPECT_NE(log.all().find("texImage2D: type must be matched with format"), std::string::npos);
    // 4444 from an image: decoded and packed by the runtime.
    run("gl.texImage2D(0x0DE1, 0, 0x1908, 0x1908, 0x8033, image); drawPlain(t);");
    EXPECT_EQ(centre(), "255,0,0,255");
}

} // namespace
