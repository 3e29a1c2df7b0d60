/*
 * Drives the WebGL 1 context from script on headless GL and checks the pixels, error codes and GL
 * state that come out. The fixture makes a screen context as the script global gl and then runs
 * the shared quad script; the tests run script to build up state and fetch answers with runString,
 * runNumber and runBool. Script globals last from one run to the next within a test, so table rows
 * and later blocks often rest on objects and bindings left by earlier ones. gl.getError takes the
 * recorded error away as it reports it, which is why many scripts call it once just to drop an old
 * error. Where a script cannot see enough, the tests ask GL directly, and that needs the context
 * under test to be the current one.
 */
#include "base/Base64.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLTexture.h"
#include "runtime/graphics/webgl/tests/support/WebGLTesting.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

// Channels in 0 to 255, the scale of byte reads, so that text(kRed) gives "255,0,0,255" and
// compares directly with a pixel read back by script.
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Fixture for a 64x64 screen with one screen context. Helpers compare pixels as text: text() for
// exact colours, near() where compression or rounding may shift a channel.
class WebGLContextTest : public tolvan::test::WebGLTest {
protected:
    void SetUp() override
    {
        WebGLTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the scripts below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The context comes first and is named gl because the test scripts use that name, together
        // with quadProgram, a program that has to belong to this same context.
        run("var gl = tolvan_native.WebGLRenderingContext.create(true);");
        run(tolvan::test::kQuadScript);
    }

    // Coordinates are GL's, with y growing upwards: on the 64-row screen y = 56 is near the top
    // and y = 8 near the bottom. The read goes to the framebuffer bound at that moment, so a test
    // that has its own framebuffer bound gets that one's pixel.
    std::string pixelAt(int x, int y) { return runString("px(" + std::to_string(x) + "," + std::to_string(y) + ")"); }
    static std::string text(Rgba c)
    {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
    }
    // Within `tolerance` per channel (JPEG and filtering).
    static bool near(const std::string& pixel, Rgba expected, int tolerance)
    {
        int values[4] = {};
        // An answer that is not four comma-separated numbers counts as a mismatch; otherwise the
        // zeros left in values could pass for a dark expected colour.
        if (sscanf(pixel.c_str(), "%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]) != 4)
            return false;
        // The bound is inclusive and holds per channel, alpha too: with tolerance 24 an expected
        // 255 accepts 231 and refuses 230.
        for (int i = 0; i < 4; ++i) {
            if (std::abs(values[i] - expected[size_t(i)]) > tolerance)
                return false;
        }
        return true;
    }
};

// The plainest full path from script to screen: buffer, attribute layout, uniforms, draw, then the
// same pixel read once by script and once from the screen's storage.
TEST_F(WebGLContextTest, DrawsAColouredTriangle)
{
    run(R"(
        gl.clearColor(0, 0, 0, 1);
        gl.clear(0x4000);
        var buffer = gl.createBuffer();
        gl.bindBuffer(0x8892, buffer);
        gl.bufferData(0x8892, new Float32Array([-1, -1, 1, -1, -1, 1]), 0x88E4);
        gl.useProgram(quadProgram);
        var pos = gl.getAttribLocation(quadProgram, 'a_pos');
        gl.enableVertexAttribArray(pos);
        gl.vertexAttribPointer(pos, 2, 0x1406, false, 0, 0);
        gl.uniform1f(gl.getUniformLocation(quadProgram, 'u_textured'), 0);
        gl.uniform4fv(gl.getUniformLocation(quadProgram, 'u_color'), [1, 0, 0, 1]);
        gl.drawArrays(4, 0, 3);
    )");
    // The corners (-1,-1), (1,-1) and (-1,1) put the hypotenuse along x + y = 64 on a 64x64
    // screen. Pixel (4,4) sums to 8 and is covered, while (60,60) sums to 120 and keeps the black
    // clear colour.
    EXPECT_EQ(pixelAt(4, 4), text(kRed));     // inside, near the right angle
    EXPECT_EQ(pixelAt(60, 60), "0,0,0,255"); // beyond the hypotenuse
    EXPECT_EQ(runNumber("gl.getError()"), 0);
    // Drawing through the screen context must raise this flag;
    // OffscreenContextsDrawIntoTheirOwnTexture checks that a clear on an offscreen context leaves
    // it down.
    EXPECT_TRUE(screen->drawn);
    // The screen's own storage holds the same pixels.
    EXPECT_EQ(screenPixel(4, 4), kRed);
}

// Loads image files from the test's home folder, uploads them as image objects rather than arrays,
// and checks one point in each quadrant of the drawn quad.
TEST_F(WebGLContextTest, DrawsTexturedQuadsFromPngAndJpeg)
{
    // The four colours go clockwise in no sense but row by row: red and green are the image's
    // upper quadrants, blue and white its lower ones, as the four checks below expect.
    const auto pixels = tolvan::test::quadrantImage(16, 16, kRed, kGreen, kBlue, kWhite);
    // PNG is lossless and has to match exactly, so its tolerance is 0; JPEG shifts colours a
    // little and is given 24 levels per channel.
    struct Case {
        const char* file;
        bool jpeg;
        int tolerance;
    } cases[] = {{"quad.png", false, 0}, {"quad.jpg", true, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = log.home().file(c.file);
        tolvan::test::writeImageFile(path, pixels, 16, 16, c.jpeg);
        Image* image = Image::create();
        image->loadByPath(path); // no worker pool here: the load completes at once
        ASSERT_TRUE(image->complete);
        exposeImage(image, "image");
        // The test gives up its own reference once the script has the image under the global name
        // image; the upload that follows relies on the script's hold on it.
        NativeObject::unref(image);
        run(R"(
            var texture = gl.createTexture();
            gl.bindTexture(0x0DE1, texture);
            gl.pixelStorei(0x9240, 1);
            gl.texImage2D(0x0DE1, 0, 0x1908, 0x1908, 0x1401, image);
            gl.texParameteri(0x0DE1, 0x2801, 0x2600);
            gl.texParameteri(0x0DE1, 0x2800, 0x2600);
            gl.texParameteri(0x0DE1, 0x2802, 0x812F);
            gl.texParameteri(0x0DE1, 0x2803, 0x812F);
            drawQuad(texture);
        )");
        // Flipped on upload: the image's top rows are at the top of the screen.
        EXPECT_TRUE(near(pixelAt(8, 56), kRed, c.tolerance)) << pixelAt(8, 56);
        // The 16x16 image covers 64x64 pixels, four per texel, so x = 56 falls on texel column 14
        // and x = 8 on column 2. Both lie well inside their quadrants, away from the borders where
        // JPEG mixes neighbouring colours.
        EXPECT_TRUE(near(pixelAt(56, 56), kGreen, c.tolerance)) << pixelAt(56, 56);
        EXPECT_TRUE(near(pixelAt(8, 8), kBlue, c.tolerance)) << pixelAt(8, 8);
        EXPECT_TRUE(near(pixelAt(56, 8), kWhite, c.tolerance)) << pixelAt(56, 8);
    }
}

// Clears an 8x8 texture to green through a framebuffer, then draws that texture on a screen that
// was cleared to black, so a green pixel on the screen can come from the texture alone.
TEST_F(WebGLContextTest, RendersToATextureThroughAFramebuffer)
{
    // The viewport has to follow the target: 8x8 while the texture is attached and back to 64x64
    // before the quad, or the quad would cover just a corner of the screen and miss the point read
    // at (32,32). The status is taken while fb is still bound.
    run(R"(
        var target = gl.createTexture();
        gl.bindTexture(0x0DE1, target);
        gl.texImage2D(0x0DE1, 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, null);
        gl.texParameteri(0x0DE1, 0x2801, 0x2600);
        gl.texParameteri(0x0DE1, 0x2800, 0x2600);
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(0x8D40, fb);
        gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, target, 0);
        var status = gl.checkFramebufferStatus(0x8D40);
        gl.viewport(0, 0, 8, 8);
        gl.clearColor(0, 1, 0, 1);
        gl.clear(0x4000);
        gl.bindFramebuffer(0x8D40, null);
        gl.viewport(0, 0, 64, 64);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(0x4000);
        drawQuad(target);
    )");
    EXPECT_EQ(runNumber("status"), GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(pixelAt(32, 32), text(kGreen));
    // After binding null the script must see null, although GL itself has the framebuffer of the
    // screen bound, whose GL name getDefaultFramebuffer gives.
    EXPECT_EQ(runString("gl.getParameter(0x8CA6) === null ? 'null' : 'fb'"), "null");
}

// Two passes over the same screen: depth picks between overlapping quads, then a stencil mark
// limits where a later quad lands.
TEST_F(WebGLContextTest, DepthAndStencilTestsDecideWhatIsDrawn)
{
    // Depths -0.5 and 0.5 become 0.25 and 0.75 in the depth buffer. With LESS and a clear depth of
    // 1, red passes as 0.25 < 1, and blue fails as 0.75 < 0.25 is false, even though it is drawn
    // later.
    run(R"(
        gl.enable(0x0B71);            // DEPTH_TEST
        gl.depthFunc(0x0201);         // LESS
        gl.clearColor(0, 0, 0, 1);
        gl.clearDepth(1);
        gl.clear(0x4000 | 0x0100);
        drawQuad(null, [1, 0, 0, 1], -0.5);   // near
        drawQuad(null, [0, 0, 1, 1], 0.5);    // far: hidden
    )");
    EXPECT_EQ(pixelAt(32, 32), text(kRed));
    // The first quad writes 1 into the stencil of the left half and no colour, since the colour
    // mask is off and the scissor box is 32 wide. Scissor and mask must be restored before the
    // green quad: it is drawn over the whole screen, and the EQUAL test alone has to keep it out
    // of the right half.
    run(R"(
        gl.disable(0x0B71);
        gl.clearStencil(0);
        gl.clear(0x4000 | 0x0400);
        gl.enable(0x0B90);                    // STENCIL_TEST
        gl.stencilFunc(0x0207, 1, 0xFF);      // ALWAYS
        gl.stencilOp(0x1E00, 0x1E00, 0x1E01); // KEEP, KEEP, REPLACE
        gl.colorMask(false, false, false, false);
        gl.enable(0x0C11);                    // SCISSOR_TEST: mark the left half only
        gl.scissor(0, 0, 32, 64);
        drawQuad(null, [1, 1, 1, 1], 0);
        gl.disable(0x0C11);
        gl.colorMask(true, true, true, true);
        gl.stencilFunc(0x0202, 1, 0xFF);      // EQUAL
        drawQuad(null, [0, 1, 0, 1], 0);
        gl.disable(0x0B90);
    )");
    EXPECT_EQ(pixelAt(8, 32), text(kGreen));
    EXPECT_EQ(pixelAt(56, 32), "0,0,0,255");
}

TEST_F(WebGLContextTest, BlendsWithTheFramebuffer)
{
    run(R"(
        gl.clearColor(0, 0, 1, 1);
        gl.clear(0x4000);
        gl.enable(0x0BE2);
        gl.blendFunc(0x0302, 0x0303);   // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
        drawQuad(null, [1, 0, 0, 0.5], 0);
        gl.disable(0x0BE2);
    )");
    // Half-transparent red over opaque blue: red is 255 x 0.5 = 127.5, blue the same, and alpha is
    // 0.5 x 0.5 + 1 x 0.5 = 0.75, about 191. The tolerance of 2 leaves room for the driver's
    // rounding.
    EXPECT_TRUE(near(pixelAt(32, 32), Rgba{128, 0, 127, 191}, 2)) << pixelAt(32, 32);
    EXPECT_EQ(runNumber("gl.getParameter(0x80C9)"), GL_SRC_ALPHA); // BLEND_SRC_RGB
}

// readPixels has to refuse an array of the wrong element kind or length before GL writes to it.
// The checks look at whether the array changed, not at the error code.
TEST_F(WebGLContextTest, ReadPixelsChecksTheArrayAgainstKindSizeAndAlignment)
{
    // The red clear puts 255 into the first and last byte of each RGBA pixel, so a nonzero element
    // in a fresh, zero-filled array shows that the read took place. some is borrowed from
    // Array.prototype to work on whichever typed array is passed.
    run(R"(
        gl.clearColor(1, 0, 0, 1);
        gl.clear(0x4000);
        function filled(array) { return Array.prototype.some.call(array, function (v) { return v !== 0; }); }
        function read(w, h, format, type, array) { gl.readPixels(0, 0, w, h, format, type, array); return filled(array); }
    )");
    // The length has to match exactly: 2x2 RGBA takes 16 bytes and 17 are refused. At pack
    // alignment 8 a 3-pixel row of 12 bytes is padded to 16, but the last row is not, which makes
    // 16 + 12 = 28 and not 24 or 32. Rows that change the alignment set it back to 4 within the
    // same script, because later rows count on it.
    struct Case {
        const char* label;
        const char* script;
        bool written;
    } cases[] = {
        {"RGBA 2x2, exact", "read(2, 2, 0x1908, 0x1401, new Uint8Array(16))", true},
        {"one byte too many", "read(2, 2, 0x1908, 0x1401, new Uint8Array(17))", false},
        {"wrong kind", "read(2, 2, 0x1908, 0x1401, new Float32Array(16))", false},
        {"RGBA 3x2 at pack alignment 8: rows of 12 padded to 16, the last unpadded",
         "gl.pixelStorei(0x0D05, 8); var r = read(3, 2, 0x1908, 0x1401, new Uint8Array(28)); gl.pixelStorei(0x0D05, 4); r",
         true},
        {"RGBA 3x2 at pack alignment 8 without the padding",
         "gl.pixelStorei(0x0D05, 8); var r = read(3, 2, 0x1908, 0x1401, new Uint8Array(24)); gl.pixelStorei(0x0D05, 4); r",
         false},
        {"RGBA 1x2 at pack alignment 4", "read(1, 2, 0x1908, 0x1401, new Uint8Array(8))", true},
        {"the implementation's pair, as getParameter reports it",
         "var t = gl.getParameter(0x8B9A); read(2, 2, gl.getParameter(0x8B9B), t, t === 0x1401 ? new Uint8Array(16) : new Uint16Array(4))",
         true},
        {"RGBA 4444 on an RGBA8 framebuffer: not a pair WebGL takes there", "read(2, 2, 0x1908, 0x8033, new Uint16Array(4))",
         false},
        {"unknown type", "read(2, 2, 0x1908, 0x1234, new Uint8Array(16))", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runBool(c.script), c.written) << c.label;
    // One pixel at (1,1) rather than at the origin, with the values themselves compared, so the
    // read is also seen to deliver the cleared red and not just something nonzero.
    EXPECT_EQ(runString("var a = new Uint8Array(4); gl.readPixels(1, 1, 1, 1, 0x1908, 0x1401, a); Array.from(a).join()"),
              "255,0,0,255");
}

TEST_F(WebGLContextTest, ReadPixelsTakesOnlyWebGLFormatsAndNeverWritesPastTheView)
{
    // Each read goes into a view at the start of a larger buffer of marker bytes, sized as a
    // one-byte-per-pixel format would need: GL accepts all of these formats and writes 2 or 4
    // bytes a pixel, or pads rows, so a read it is given lands past the view.
    run(R"(
        var fb = gl.createFramebuffer(), colour = gl.createTexture();
        gl.bindTexture(0x0DE1, colour);
        function attach() {
            gl.bindFramebuffer(0x8D40, fb);
            gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, colour, 0);
            gl.clearColor(1, 0.5, 0.25, 1);
            gl.clear(0x4000);
            return gl.checkFramebufferStatus(0x8D40);
        }
        function readInto(w, h, format, type, viewBytes) {
            var whole = new Uint8Array(64).fill(0xAB);
            var view = new Uint8Array(whole.buffer, 0, viewBytes);
            gl.getError();
            gl.readPixels(0, 0, w, h, format, type, view);
            var error = gl.getError();
            return whole.every(function (v) { return v === 0xAB; }) ? 'untouched ' + error : 'written ' + error;
        }
    )");
    // WebGL 1.0 section 5.14.12: a format or type outside WebGL's lists is INVALID_ENUM, a pair
    // of WebGL values other than the two accepted ones INVALID_OPERATION.
    struct Case {
        // The view is made too small for what GL would write. RG 2x2 needs 2 x 2 x 2 = 8 bytes
        // against a view of 4; RED 3x2 at alignment 4 pads its first row to 4 and needs 4 + 3 = 7
        // against 6. A read that got through would change marker bytes beyond the view, which
        // readInto sees because it checks the whole 64-byte buffer.
        const char* label;
        GLenum internalFormat, format;
        const char* read;
        GLenum error;
    } cases[] = {
        {"BGRA_EXT on RGBA8", GL_RGBA8, GL_RGBA, "readInto(2, 2, 0x80E1, 0x1401, 4)", GL_INVALID_ENUM},
        {"RG on an RG8 framebuffer", GL_RG8, GL_RG, "readInto(2, 2, 0x8227, 0x1401, 4)", GL_INVALID_ENUM},
        {"RED 3x2 on an R8 framebuffer at pack alignment 4", GL_R8, GL_RED, "readInto(3, 2, 0x1903, 0x1401, 6)",
         GL_INVALID_ENUM},
        {"LUMINANCE_ALPHA on RGBA8", GL_RGBA8, GL_RGBA, "readInto(2, 2, 0x190A, 0x1401, 4)", GL_INVALID_ENUM},
        {"DEPTH_COMPONENT on RGBA8", GL_RGBA8, GL_RGBA, "readInto(1, 1, 0x1902, 0x1401, 4)", GL_INVALID_ENUM},
        {"RGBA4 as a format", GL_RGBA8, GL_RGBA, "readInto(1, 1, 0x8056, 0x1401, 4)", GL_INVALID_ENUM},
        {"UNSIGNED_INT_24_8 as a type", GL_RGBA8, GL_RGBA, "readInto(1, 1, 0x1908, 0x84FA, 4)", GL_INVALID_ENUM},
        {"ALPHA, a WebGL pair RGBA8 does not choose", GL_RGBA8, GL_RGBA, "readInto(2, 2, 0x1906, 0x1401, 4)",
         GL_INVALID_OPERATION},
    };
    // The raw glTexImage2D below acts on whatever texture GL has bound, which is the script's
    // colour texture. Scripts run in this loop must therefore leave that binding and the current
    // context alone.
    for (const Case& c : cases) {
        // The one-channel and two-channel targets are OpenGL ES 3 storage a script cannot ask
        // for: the fixture makes it in GL.
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 4, 4, 0, c.format, GL_UNSIGNED_BYTE, nullptr);
        // Attaching again after the storage was remade tests the new format. The framebuffer must
        // be complete here, or the read would be refused for that reason and the row would say
        // nothing about formats.
        ASSERT_EQ(runNumber("attach()"), GL_FRAMEBUFFER_COMPLETE) << c.label;
        // readInto drops any older error before reading, so the number in the answer belongs to
        // this read: "untouched 1280" for INVALID_ENUM, "untouched 1282" for INVALID_OPERATION.
        EXPECT_EQ(runString(c.read), "untouched " + std::to_string(c.error)) << c.label;
    }
    // A packed type is accepted where the implementation chose it, at 2 bytes a pixel.
    run("var rb = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, rb); gl.renderbufferStorage(0x8D41, 0x8D62, 2, 2);"
        "gl.framebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, rb); gl.clear(0x4000);");
    // Which second pair is accepted is up to the implementation, so the value is checked just
    // where it chose 565. The clear colour is still (1, 0.5, 0.25) from attach: 31, 32 and 8 in 5,
    // 6 and 5 bits, and 31 x 2048 + 32 x 32 + 8 = 64520.
    if (runNumber("gl.getParameter(0x8B9A)") == GL_UNSIGNED_SHORT_5_6_5) {
        EXPECT_EQ(runString("var p = new Uint16Array(4); gl.readPixels(0, 0, 2, 2, 0x1907, 0x8363, p); Array.from(p).join()"),
                  "64520,64520,64520,64520");
    }
    run("gl.bindFramebuffer(0x8D40, null);");
}

// A table of single calls and the error each must raise, followed by checks that the refused ones
// changed nothing, neither in the script's view nor in GL's.
TEST_F(WebGLContextTest, DrawsAndBuffersFollowWebGLRules)
{
    // tri holds six floats, 24 bytes, so vertices 0 to 2 exist. idx holds six 16-bit indices, 12
    // bytes, whose last value 3 points one vertex too far. errorOf drops old errors and sets the
    // plain layout before and after the call, which also binds tri again, so a row may change the
    // layout or the array buffer binding without upsetting the next.
    run(R"(
        var tri = gl.createBuffer(), idx = gl.createBuffer(), tiny = gl.createBuffer();
        gl.bindBuffer(0x8892, tiny);
        gl.bufferData(0x8892, 4, 0x88E4);
        gl.bindBuffer(0x8892, tri);
        gl.bufferData(0x8892, new Float32Array([-1, -1, 1, -1, -1, 1]), 0x88E4);   // three vertices
        gl.bindBuffer(0x8893, idx);
        gl.bufferData(0x8893, new Uint16Array([0, 1, 2, 0, 1, 3]), 0x88E4);
        gl.useProgram(quadProgram);
        var pos = gl.getAttribLocation(quadProgram, 'a_pos');
        function layout(stride, offset) {
            gl.bindBuffer(0x8892, tri);
            gl.enableVertexAttribArray(pos);
            gl.vertexAttribPointer(pos, 2, 0x1406, false, stride, offset);
        }
        function errorOf(f) { gl.getError(); layout(0, 0); f(); var e = gl.getError(); layout(0, 0); return e; }
        var tex = gl.createTexture(), other = gl.createTexture(), fb = gl.createFramebuffer(), rb = gl.createRenderbuffer();
        gl.bindTexture(0x0DE1, tex);
        gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new Uint8Array(16).fill(0x40));
        gl.texParameteri(0x0DE1, 0x2801, 0x2600);
        gl.bindRenderbuffer(0x8D41, rb);
        gl.renderbufferStorage(0x8D41, 0x8056, 2, 2);
        function onFramebuffer(f) { gl.bindFramebuffer(0x8D40, fb); f(); gl.bindFramebuffer(0x8D40, null); }
    )");
    // Row order matters for the index buffer. Six indices fail twice because of the final 3, the
    // second time from the remembered result; writing 2 at byte 10 replaces index 5 and the same
    // draw passes; writing 9 at byte 2 replaces index 1 and even three indices fail. With
    // layout(8, 8) vertices start at bytes 8 and 16, so two fit in the 24 bytes and a third does
    // not. Six indices from byte 2 would end at byte 14 of 12.
    struct Case {
        const char* label;
        const char* call;
        GLenum error;
    } cases[] = {
        {"all three vertices", "gl.drawArrays(4, 0, 3)", GL_NO_ERROR},
        {"first + count past the buffer", "gl.drawArrays(4, 1, 3)", GL_INVALID_OPERATION},
        {"one vertex too many", "gl.drawArrays(4, 0, 4)", GL_INVALID_OPERATION},
        {"no vertices at a first past the buffer", "gl.drawArrays(4, 9, 0)", GL_NO_ERROR},
        {"a negative first", "gl.drawArrays(4, -1, 3)", GL_INVALID_VALUE},
        {"a mode OpenGL ES does not have", "gl.drawArrays(7, 0, 3)", GL_INVALID_ENUM},
        {"stride and offset past the end", "layout(8, 8); gl.drawArrays(4, 0, 3)", GL_INVALID_OPERATION},
        {"stride and offset inside", "layout(8, 8); gl.drawArrays(4, 0, 2)", GL_NO_ERROR},
        {"an enabled attribute the program does not read, on a small buffer",
         "gl.bindBuffer(0x8892, tiny); gl.enableVertexAttribArray(5); gl.vertexAttribPointer(5, 4, 0x1406, false, 0, 0);"
         "gl.drawArrays(4, 0, 3); var e = gl.getError(); gl.disableVertexAttribArray(5); gl.getError(); e === 0 ? 0 : 1",
         GL_NO_ERROR},
        {"indices inside the buffer", "gl.drawElements(4, 3, 0x1403, 0)", GL_NO_ERROR},
        {"an index past the buffer", "gl.drawElements(4, 6, 0x1403, 0)", GL_INVALID_OPERATION},
        {"the same range again (cached)", "gl.drawElements(4, 6, 0x1403, 0)", GL_INVALID_OPERATION},
        {"indices past the index buffer", "gl.drawElements(4, 6, 0x1403, 2)", GL_INVALID_OPERATION},
        {"an odd offset for 16-bit indices", "gl.drawElements(4, 2, 0x1403, 1)", GL_INVALID_OPERATION},
        {"32-bit indices without the extension", "gl.drawElements(4, 3, 0x1405, 0)", GL_INVALID_ENUM},
        {"indices rewritten into range", "gl.bufferSubData(0x8893, 10, new Uint16Array([2])); gl.drawElements(4, 6, 0x1403, 0)",
         GL_NO_ERROR},
        {"indices rewritten out of range", "gl.bufferSubData(0x8893, 2, new Uint16Array([9])); gl.drawElements(4, 3, 0x1403, 0)",
         GL_INVALID_OPERATION},
        {"bufferSubData past the end", "gl.bufferSubData(0x8893, 12, new Uint16Array([0]))", GL_INVALID_VALUE},
        {"an OpenGL ES 3 buffer target", "gl.bindBuffer(0x8F36, tri)", GL_INVALID_ENUM},
        {"an array buffer as the index buffer", "gl.bindBuffer(0x8893, tri)", GL_INVALID_OPERATION},
        {"an OpenGL ES 3 usage", "gl.bufferData(0x8892, 16, 0x88E5)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 vertex type", "gl.vertexAttribPointer(pos, 2, 0x140B, false, 0, 0)", GL_INVALID_ENUM},
        {"a stride past 255", "gl.vertexAttribPointer(pos, 2, 0x1406, false, 256, 0)", GL_INVALID_VALUE},
        {"an OpenGL ES 3 capability", "gl.enable(0x8C89)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 blend equation", "gl.blendEquation(0x8007)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 buffer parameter", "gl.getBufferParameter(0x8892, 0x88BC)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 internalformat", "gl.texImage2D(0x0DE1, 0, 0x8058, 1, 1, 0, 0x1908, 0x1401, null)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 texture format", "gl.texSubImage2D(0x0DE1, 0, 0, 0, 1, 1, 0x1903, 0x1401, new Uint8Array(4))",
         GL_INVALID_ENUM},
        {"an OpenGL ES 3 texture type", "gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x140B, null)", GL_INVALID_ENUM},
        {"an internalformat other than the format", "gl.texImage2D(0x0DE1, 0, 0x1907, 1, 1, 0, 0x1908, 0x1401, null)",
         GL_INVALID_OPERATION},
        {"an OpenGL ES 3 texture target", "gl.bindTexture(0x806F, other)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 texture parameter", "gl.texParameteri(0x0DE1, 0x8072, 0x812F)", GL_INVALID_ENUM},
        {"reading an OpenGL ES 3 texture parameter", "gl.getTexParameter(0x0DE1, 0x8072)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 attachment", "onFramebuffer(function () { gl.framebufferTexture2D(0x8D40, 0x8CE1, 0x0DE1, tex, 0); })",
         GL_INVALID_ENUM},
        {"an OpenGL ES 3 framebuffer target",
         "onFramebuffer(function () { gl.framebufferRenderbuffer(0x8CA8, 0x8CE0, 0x8D41, rb); })", GL_INVALID_ENUM},
        {"an OpenGL ES 3 texture image target", "onFramebuffer(function () { gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x806F, tex, 0); })",
         GL_INVALID_ENUM},
        {"an OpenGL ES 3 copy internalformat", "gl.copyTexImage2D(0x0DE1, 0, 0x8058, 0, 0, 1, 1, 0)", GL_INVALID_ENUM},
        {"an OpenGL ES 3 compressed format (ETC2)", "gl.compressedTexImage2D(0x0DE1, 0, 0x9274, 4, 4, 0, new Uint8Array(8))",
         GL_INVALID_ENUM},
        {"a shader type WebGL 1 does not have", "gl.createShader(0x8DD9)", GL_INVALID_ENUM},
        {"a hint target WebGL 1 does not have", "gl.hint(0x0C50, 0x1102)", GL_INVALID_ENUM},
    };
    // The row's text becomes the body of a function, so errorOf can reset the state before it
    // runs; the body's own value is dropped and the recorded GL error is what counts.
    for (const Case& c : cases)
        EXPECT_EQ(runNumber(std::string("errorOf(function () { ") + c.call + "; })"), c.error) << c.label;
    // The refused calls left the buffers as they were.
    EXPECT_EQ(runNumber("gl.getBufferParameter(0x8892, 0x8764)"), 24);
    // Refusing to bind tri as an index buffer has to leave idx in place there, not clear the
    // binding.
    EXPECT_TRUE(runBool("gl.getParameter(0x8895) === idx"));
    EXPECT_TRUE(runBool("gl.createShader(0x8DD9) === null"));
    // The refused bindTexture on a foreign target named the texture other; the 2D binding must
    // still be tex.
    EXPECT_TRUE(runBool("gl.getParameter(0x8069) === tex"));
    // Asked from GL directly, because the script's own query for this parameter is refused by the
    // rows above. GL_REPEAT is GL's default, so finding it shows that the refused texParameteri
    // did not reach the texture.
    GLint wrapR = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, &wrapR);
    EXPECT_EQ(wrapR, GL_REPEAT);
    // With fb bound, GL is asked about both attachment points that the refused calls aimed at. The
    // type starts as -1, so a query that writes nothing fails the check instead of looking like
    // GL_NONE.
    run("gl.bindFramebuffer(0x8D40, fb);");
    for (GLenum attachment : {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}) {
        GLint type = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        EXPECT_EQ(type, GL_NONE) << attachment;
    }
    // The texture kept its 2x2 image.
    EXPECT_EQ(runString("gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0); var p = new Uint8Array(16);"
                        "gl.readPixels(0, 0, 2, 2, 0x1908, 0x1401, p); gl.bindFramebuffer(0x8D40, null); p.join()"),
              "64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64");
}

TEST_F(WebGLContextTest, UploadsWhoseArrayALaterArgumentShrinksAreRefused)
{
    // The script's array is resized to nothing while an earlier argument is converted; a call
    // that kept its first pointer would read memory the engine gave back and crash, so the
    // table runs in a child process that must exit 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This script supplies shrinking(): s.view is the array handed to the upload, and s.arg(n)
    // stands in for the number n as the argument whose conversion shrinks that array.
    run(tolvan::test::kShrinkingArrayScript);
    // Refusal is judged by what stays behind: the texture keeps its 0x40 bytes, read back through
    // fb, and the buffer keeps its size of 8. The framebuffer stays bound for the whole table
    // because stillMarked reads from it.
    run(R"(
        var marker = gl.createTexture(), fb = gl.createFramebuffer();
        gl.bindTexture(0x0DE1, marker);
        gl.bindFramebuffer(0x8D40, fb);
        function markTexture() {
            gl.texImage2D(0x0DE1, 0, 0x1908, 64, 64, 0, 0x1908, 0x1401, new Uint8Array(64 * 64 * 4).fill(0x40));
            gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, marker, 0);
        }
        function stillMarked() { var p = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, p); return p[0] === 0x40; }
        var sized = gl.createBuffer();
        gl.bindBuffer(0x8892, sized);
        gl.bufferData(0x8892, 8, 0x88E4);
    )");
    const auto holds = [&](const char* script) { return runBool(script); };
    // In the threadsafe style the child process starts the test program again and runs this test
    // from its SetUp down to here, so the scripts above have to give the same state on a second
    // run. The statement must end in exit itself: code 0 with no failing case, 1 otherwise, with
    // the failing names on stderr for the parent to show.
    EXPECT_EXIT(
        {
            const std::string failed = tolvan::test::failingCases(
                {
                    {"texImage2D", "markTexture(); var s = shrinking(1 << 20, 0xFF);"
                                   "gl.texImage2D(0x0DE1, 0, 0x1908, s.arg(64), 64, 0, 0x1908, 0x1401, s.view); stillMarked()"},
                    {"texSubImage2D", "markTexture(); var s = shrinking(1 << 20, 0xFF);"
                                      "gl.texSubImage2D(0x0DE1, 0, 0, 0, s.arg(64), 64, 0x1908, 0x1401, s.view); stillMarked()"},
                    {"bufferData", "var s = shrinking(1 << 20, 0xFF); gl.bufferData(0x8892, s.view, s.arg(0x88E4));"
                                   "gl.getBufferParameter(0x8892, 0x8764) === 8"},
                },
                holds);
            std::fprintf(stderr, "%s", failed.c_str());
            std::exit(failed.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    run("gl.bindFramebuffer(0x8D40, null);");
}

// Checks getContextAttributes against the bit depths GL reports, with the default framebuffer
// bound and then with a script framebuffer bound.
TEST_F(WebGLContextTest, ContextAttributesDescribeTheDrawingBuffer)
{
    // An attribute counts as present when its bit or sample count is above zero. The counts
    // describe the bound framebuffer, so expected has to be built now, before fb is bound: a
    // colour-only framebuffer has no depth or stencil bits.
    const auto bits = [&](const char* name) { return runNumber(std::string("gl.getParameter(") + name + ")") > 0; };
    const std::string expected = std::string("{\"alpha\":") + (bits("0x0D55") ? "true" : "false")
        + ",\"depth\":" + (bits("0x0D56") ? "true" : "false") + ",\"stencil\":" + (bits("0x0D57") ? "true" : "false")
        + ",\"antialias\":" + (bits("0x80A9") ? "true" : "false") + ",\"premultipliedAlpha\":true,\"preserveDrawingBuffer\":false}";
    // The comparison is on JSON text, so the order in which the attributes object lists its keys
    // is fixed by this check as well as their values.
    EXPECT_EQ(runString("JSON.stringify(gl.getContextAttributes())"), expected);
    // Checked on its own because expected is derived from GL: if the drawing buffer had no
    // stencil, both sides above would agree on false.
    EXPECT_TRUE(runBool("gl.getContextAttributes().stencil"));
    // With a script framebuffer bound (colour only) the answer is still the drawing buffer's,
    // and the script's binding stays.
    run("var fb = gl.createFramebuffer(), t = gl.createTexture(); gl.bindTexture(0x0DE1, t);"
        "gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null);"
        "gl.bindFramebuffer(0x8D40, fb); gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, t, 0);");
    EXPECT_EQ(runString("JSON.stringify(gl.getContextAttributes())"), expected);
    EXPECT_TRUE(runBool("gl.getParameter(0x8CA6) === fb"));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Goes from the script value to the native object behind it, whose name field is the GL name.
    // This compares GL's real binding with fb, where the check above compared the script's view of
    // it.
    auto* framebuffer = dynamic_cast<WebGLFramebuffer*>(privateNativeObject(context, run("fb")));
    ASSERT_NE(framebuffer, nullptr);
    EXPECT_EQ(GLuint(bound), framebuffer->name);
    run("gl.bindFramebuffer(0x8D40, null);");
    // The screen's buffer is cleared after each presented frame; an offscreen context's
    // texture keeps its drawing.
    graphicsEnvironment().miniGame = true;
    EXPECT_TRUE(runBool("tolvan_native.WebGLRenderingContext.create(false).getContextAttributes().preserveDrawingBuffer"));
}

// Encodes the drawing buffer as a PNG data URL and decodes it again, mainly to pin down which way
// up the image comes out.
TEST_F(WebGLContextTest, ToDataURLDecodesToTheSamePixels)
{
    // The scissor box starts at y = 32 and is 32 high, the upper half in GL's bottom-up rows, so
    // the red square touches the top-left corner of the canvas.
    run(R"(
        gl.setCanvasWidth(64); gl.setCanvasHeight(64);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(0x4000);
        gl.enable(0x0C11);
        gl.scissor(0, 32, 32, 32);    // top-left quarter in GL terms
        gl.clearColor(1, 0, 0, 1);
        gl.clear(0x4000);
        gl.disable(0x0C11);
        var url = gl.toDataURL();
    )");
    const std::string url = runString("url");
    const std::string prefix = "data:image/png;base64,";
    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // for the prefix. It is fatal since the decoding below skips exactly that many characters.
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    const std::string png = base64DecodeString(url.data() + prefix.size(), url.size() - prefix.size());
    int w = 0, h = 0, n = 0;
    uint8_t* decoded =
        stbi_load_from_memory(reinterpret_cast<const uint8_t*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // Image rows run top down: the red quarter is the image's top-left.
    const auto at = [&](int x, int y) {
        // The decoder was asked for four channels, so a pixel is four bytes whatever the PNG
        // stores, and a row is 64 x 4 = 256 bytes.
        const uint8_t* p = decoded + (size_t(y) * 64 + size_t(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // Image row 8 matches GL row 55, inside the scissored band of 32 to 63. An image written
    // without turning the rows over would show red at (8,56) instead.
    EXPECT_EQ(at(8, 8), kRed);
    EXPECT_EQ(at(56, 8), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(8, 56), (Rgba{0, 0, 0, 255}));
    stbi_image_free(decoded);
}

// In OpenGL ES an offset is taken as a memory address when no buffer is bound. The context has to
// refuse such calls itself, for attribute arrays and for indices.
TEST_F(WebGLContextTest, ClientMemoryIsNeverReadWithoutABuffer)
{
    // Each refusal is WebGL's INVALID_OPERATION, and nothing reaches GL as an address.
    run("var fresh = tolvan_native.WebGLRenderingContext.create(false); fresh.bindBuffer(0x8892, null);");
    // Offset 64 with no array buffer bound would be address 64 to GL, so the layout call itself is
    // refused.
    EXPECT_EQ(runNumber("fresh.vertexAttribPointer(0, 2, 0x1406, false, 0, 64); fresh.getError()"),
              GL_INVALID_OPERATION);
    // Offset 0 without a buffer leaves the attribute without a source, as WebGL says.
    EXPECT_EQ(runNumber("fresh.vertexAttribPointer(0, 2, 0x1406, false, 0, 0); fresh.getError()"), 0);
    // The attribute is enabled but has no buffer behind it, so the refusal comes at the draw
    // rather than at the earlier layout call.
    EXPECT_EQ(runNumber("fresh.enableVertexAttribArray(0); fresh.drawArrays(4, 0, 3); fresh.getError()"),
              GL_INVALID_OPERATION);
    // The same rule on the screen context, for an array that was enabled without a
    // vertexAttribPointer call in this test. The leading getError drops anything recorded before.
    EXPECT_EQ(runNumber("gl.getError(); gl.useProgram(quadProgram); gl.enableVertexAttribArray(3);"
                        "gl.drawArrays(4, 0, 3); gl.getError()"),
              GL_INVALID_OPERATION);
    // Attribute 3 is disabled first so that it cannot be the cause: what is left to refuse is the
    // index offset 16 with no element buffer bound.
    EXPECT_EQ(runNumber("gl.disableVertexAttribArray(3); gl.drawElements(4, 3, 0x1403, 16); gl.getError()"),
              GL_INVALID_OPERATION);
    // A buffer deleted under an attribute takes the attribute's source with it.
    EXPECT_EQ(runNumber("var doomed = gl.createBuffer(); gl.bindBuffer(0x8892, doomed);"
                        "gl.bufferData(0x8892, 64, 0x88E4); gl.enableVertexAttribArray(0);"
                        "gl.vertexAttribPointer(0, 2, 0x1406, false, 0, 0); gl.deleteBuffer(doomed);"
                        "gl.drawArrays(4, 0, 3); gl.getError()"),
              GL_INVALID_OPERATION);
    // The read before this one took the single error of the deleted-buffer draw, so nothing
    // further may be pending.
    EXPECT_EQ(runNumber("gl.getError()"), 0);
}

// Covers the size check on uploads from typed arrays and the row flip, which has to work on a copy
// of the script's data.
TEST_F(WebGLContextTest, ArrayUploadsCheckSizesAndLeaveTheScriptArrayAlone)
{
    // The first row of data is red and the second blue. With the flip on, the first row goes to
    // the top, so the lower part of the screen must show blue; without it the lower part would be
    // red. The flip is then switched off for the rest of the test.
    run(R"(
        var t = gl.createTexture();
        gl.bindTexture(0x0DE1, t);
        gl.texParameteri(0x0DE1, 0x2801, 0x2600);
        gl.texParameteri(0x0DE1, 0x2800, 0x2600);
        var data = new Uint8Array([255,0,0,255, 255,0,0,255,  0,0,255,255, 0,0,255,255]);
        gl.pixelStorei(0x9240, 1);
        gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, data);
        gl.pixelStorei(0x9240, 0);
        drawQuad(t);
    )");
    // The rows went up swapped, the script's array did not change.
    EXPECT_EQ(pixelAt(32, 8), text(kBlue));
    EXPECT_EQ(runString("Array.from(data).join()"), "255,0,0,255,255,0,0,255,0,0,255,255,0,0,255,255");

    // Lengths are counted row by row, with the last row unpadded. RGBA 4444 at 3x2 has rows of 6
    // bytes padded to 8, so it needs 8 + 6 = 14 bytes, seven elements, and six are refused. The
    // RGB rows are accepted with no padding: 3x3 bytes take 27, and 565 at 3x2 takes 12 bytes, six
    // elements.
    struct Case {
        const char* label;
        const char* upload;
        bool accepted;
    } cases[] = {
        {"RGBA, one byte short", "gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new Uint8Array(15))", false},
        {"RGB rows packed to 1", "gl.texImage2D(0x0DE1, 0, 0x1907, 3, 3, 0, 0x1907, 0x1401, new Uint8Array(27))", true},
        {"RGB, short", "gl.texImage2D(0x0DE1, 0, 0x1907, 3, 3, 0, 0x1907, 0x1401, new Uint8Array(26))", false},
        {"565 at alignment 4 pads rows", "gl.texImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x8363, new Uint16Array(6))", true},
        {"4444 rows of 6 bytes padded to 8", "gl.texImage2D(0x0DE1, 0, 0x1908, 3, 2, 0, 0x1908, 0x8033, new Uint16Array(6))", false},
        {"4444 padded", "gl.texImage2D(0x0DE1, 0, 0x1908, 3, 2, 0, 0x1908, 0x8033, new Uint16Array(7))", true},
        {"FLOAT RGBA", "gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1406, new Float32Array(16))", true},
        {"FLOAT RGBA, short", "gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1406, new Float32Array(15))", false},
        {"unknown type", "gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1234, new Uint8Array(64))", false},
        {"sub-image, short", "gl.texSubImage2D(0x0DE1, 0, 0, 0, 2, 2, 0x1908, 0x1401, new Uint8Array(15))", false},
    };
    for (const Case& c : cases) {
        // A marker texture: a refused upload leaves the 1x1 green texel in place.
        run("gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, new Uint8Array([0,255,0,255]));"
            "gl.getError();");
        run(c.upload);
        run("gl.getError(); drawQuad(t);");
        // The uploaded arrays are zero-filled and cannot draw green, so green in the middle of the
        // quad means the marker texel is still there and the upload was refused.
        EXPECT_EQ(pixelAt(32, 32) == text(kGreen), !c.accepted) << c.label << ": " << pixelAt(32, 32);
    }
}

// Checks the script-facing layer: types of answers, objects of the wrong kind, and misuse that
// ends in a log line while the script goes on.
TEST_F(WebGLContextTest, BindingsFollowTheirArgumentRules)
{
    EXPECT_EQ(runString("gl.getShaderSource(gl.createShader(0x8B31))"), "");
    EXPECT_FALSE(runBool("gl.isContextLost()"));
    EXPECT_TRUE(runBool("gl.createBuffer() instanceof tolvan_native.WebGLObject"));
    // The class can be reached from script but not constructed; contexts come from create. The
    // script catches the exception itself, so what is checked is its message.
    EXPECT_TRUE(runBool("try { new tolvan_native.WebGLRenderingContext(); false } catch (e) {"
                        " String(e).indexOf('not a constructor') >= 0 }"));
    // A buffer is not a texture: the binding reads it as none.
    EXPECT_TRUE(runBool("var b = gl.createBuffer(); gl.bindTexture(0x0DE1, b);"
                        "gl.getParameter(0x8069) === null"));
    // Uniform locations are plain numbers here rather than objects, which lets
    // ArrayArgumentsSetWholeElementsOnly hand them straight to GL.
    EXPECT_EQ(runNumber("typeof gl.getUniformLocation(quadProgram, 'u_z') === 'number' ? 1 : 0"), 1);
    EXPECT_EQ(runString("gl.getParameter(0x1F02).slice(0, 11)"), "WebGL 1.0 (");
    EXPECT_EQ(runNumber("gl.getProgramParameter(quadProgram, 0x8B82)"), 1);
    // An unanswered parameter gives undefined, unlike an empty binding, which gives null; the
    // strict comparison keeps the two apart.
    EXPECT_TRUE(runBool("gl.getParameter(0x0C23) === undefined")); // COLOR_WRITEMASK
    EXPECT_EQ(runString("JSON.stringify(gl.getActiveAttrib(quadProgram, 0))"),
              "{\"name\":\"a_pos\",\"size\":1,\"type\":35664}");
    // Seven arguments fit neither the image form of five nor the array form of nine used
    // elsewhere, so the call is dropped with a message.
    run("gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908);");
    EXPECT_NE(log.all().find("WebGLRenderingContext.texImage2D() : wrong number of arguments"), std::string::npos);
    // clear is called on a plain object with no native context behind it. The binding has to
    // notice that before using it, and report it in the log.
    run("tolvan_native.WebGLRenderingContext.prototype.clear.call({}, 0)");
    EXPECT_NE(log.all().find("WebGLRenderingContext.clear() : Invalid Native Object"), std::string::npos);
}

// The supported list, getExtension and the compressed uploads have to agree: ETC1 is present in
// all three and PVRTC in none.
TEST_F(WebGLContextTest, ExtensionsFollowTheGLList)
{
    EXPECT_EQ(runString("gl.getSupportedExtensions().indexOf('WEBGL_compressed_texture_etc1') >= 0"), "true");
    EXPECT_EQ(runString("gl.getSupportedExtensions().indexOf('WEBGL_compressed_texture_pvrtc')"), "-1");
    // The WEBKIT_ prefix is accepted in the request, but the extension object reports the name
    // without it.
    EXPECT_EQ(runString("gl.getExtension('WEBKIT_WEBGL_compressed_texture_etc1').getExtensionName()"),
              "WEBGL_compressed_texture_etc1");
    // Two requests for the same extension give two distinct objects, so a script cannot compare
    // them by identity. The checks after it show that names are case-sensitive and that an
    // unsupported one gives null and a log line.
    EXPECT_TRUE(runBool("gl.getExtension('WEBGL_compressed_texture_etc1') !== gl.getExtension('WEBGL_compressed_texture_etc1')"));
    EXPECT_TRUE(runBool("gl.getExtension('webgl_compressed_texture_etc1') === null"));
    EXPECT_TRUE(runBool("gl.getExtension('WEBGL_compressed_texture_pvrtc') === null"));
    EXPECT_NE(log.all().find("WebGLRenderingContextBase::getExtension WEBGL_compressed_texture_pvrtc not implemented!"),
              std::string::npos);
    // One 4x4 ETC1 block uploads; a PVRTC upload fails as on a device without it.
    run("var c = gl.createTexture(); gl.bindTexture(0x0DE1, c); gl.getError();");
    EXPECT_EQ(runNumber("gl.compressedTexImage2D(0x0DE1, 0, 0x8D64, 4, 4, 0, new Uint8Array(8)); gl.getError()"), 0);
    // The exact error is left open, because it is enough that the upload does not succeed.
    EXPECT_NE(runNumber("gl.compressedTexImage2D(0x0DE1, 0, 0x8C00, 8, 8, 0, new Uint8Array(32)); gl.getError()"), 0);
}

// Follows an offscreen context from its own drawing to the moment it is presented, checking that
// the screen is untouched until then.
TEST_F(WebGLContextTest, OffscreenContextsDrawIntoTheirOwnTexture)
{
    // Set before the context is created, as in the other tests that need an offscreen context with
    // a drawing of its own to read back or copy.
    graphicsEnvironment().miniGame = true;
    run(R"(
        var off = tolvan_native.WebGLRenderingContext.create(false);
        off.setCanvasWidth(20);
        off.setCanvasHeight(10);
        off.clearColor(0, 0, 1, 1);
        off.clear(0x4000);
        var offUrl = off.toDataURL();
    )");
    int w = 0, h = 0, n = 0;
    const std::string url = runString("offUrl");
    // 22 is the length of "data:image/png;base64,", the prefix that
    // ToDataURLDecodesToTheSamePixels checks.
    const std::string png = base64DecodeString(url.data() + 22, url.size() - 22);
    uint8_t* decoded =
        stbi_load_from_memory(reinterpret_cast<const uint8_t*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // The whole canvas was cleared to one colour, so its first pixel is enough. The uneven size of
    // 20 by 10 would reveal swapped width and height in the checks above.
    EXPECT_EQ((Rgba{decoded[0], decoded[1], decoded[2], decoded[3]}), kBlue);
    stbi_image_free(decoded);
    EXPECT_FALSE(screen->drawn) << "an offscreen clear does not draw on the screen";
    // Presenting hands its texture to the screen.
    run("off.drawToDrawingBuffer();");
    // The screen now refers to the offscreen context's texture. TheScreenShowsOnlyItsOwnersDrawing
    // covers how that reference goes away again.
    EXPECT_NE(screen->drawingBuffer(), nullptr);
}

TEST_F(WebGLContextTest, TempFilesAreWrittenAsPngOrJpeg)
{
    run("gl.clearColor(0, 1, 0, 1); gl.clear(0x4000);");
    // The first four numbers give the source area and the next two the output size; the flag
    // selects JPEG and the last number its quality. The third row leaves quality out, so the
    // default path is used too.
    struct Case {
        const char* call;
        const char* suffix;
    } cases[] = {{"gl.toTempFilePathSync(0, 0, 16, 16, 8, 8, false)", ".png"},
                 {"gl.toTempFilePathSync(0, 0, 16, 16, 16, 16, true, 0.8)", ".jpg"},
                 {"gl.toTempFilePathSync(0, 0, 16, 16, 16, 16, true)", ".jpg"}};
    for (const Case& c : cases) {
        const std::string scriptPath = runString(c.call);
        // Fatal, because the suffix is cut at size() - 4, which would wrap around for a shorter
        // string.
        ASSERT_GT(scriptPath.size(), 4u);
        EXPECT_EQ(scriptPath.substr(scriptPath.size() - 4), c.suffix);
        int w = 0, h = 0, n = 0;
        // The script gets a path of its own form, which has to be mapped into the test's home
        // folder before the file can be opened from here.
        uint8_t* decoded = stbi_load(log.home().file(scriptPath).c_str(), &w, &h, &n, 4);
        ASSERT_NE(decoded, nullptr) << c.call;
        // Adds up the distance from pure green over three channels of the first pixel, so the
        // limit of 12 is shared between them; the slack is for JPEG.
        EXPECT_LE(std::abs(decoded[1] - 255) + decoded[0] + decoded[2], 12) << c.call;
        stbi_image_free(decoded);
    }
}

// Array arguments are cut down to whole vectors or matrices, and one too short for a single
// element has no effect.
TEST_F(WebGLContextTest, ArrayArgumentsSetWholeElementsOnly)
{
    // First u is filled with nines. Seven numbers then make 7 / 3 = 2 whole vectors, so u[0]
    // becomes 1,2,3 and u[1] becomes 4,5,6, while u[2] must keep its nines. Twenty floats hold one
    // 4x4 matrix of 16, and since m is not an array, asking GL for more than one would be an
    // error. The shader reads all these uniforms so that the linker keeps them.
    run(R"(
        var p = gl.createProgram();
        function attach(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); gl.attachShader(p, s); }
        attach(0x8B31, 'attribute vec3 a; uniform vec3 u[3]; uniform mat4 m; void main() { gl_Position = vec4(a + u[0] + u[1] + u[2], 1.0) * m; }');
        attach(0x8B30, 'void main() { gl_FragColor = vec4(1.0); }');
        gl.linkProgram(p);
        gl.useProgram(p);
        var u = gl.getUniformLocation(p, 'u');
        gl.uniform3fv(u, [9, 9, 9, 9, 9, 9, 9, 9, 9]);
        gl.uniform3fv(u, [1, 2, 3, 4, 5, 6, 7]);                  // two vectors; the 7 is dropped
        gl.uniformMatrix4fv(gl.getUniformLocation(p, 'm'), false, new Float32Array(20).fill(2));
        gl.vertexAttrib3f(1, 5, 5, 5);
        gl.vertexAttrib3fv(1, [1, 2]);                           // too short: nothing
        var uLast = gl.getUniformLocation(p, 'u[2]');
        var program = p;
    )");
    ASSERT_EQ(runNumber("gl.getError()"), 0);
    EXPECT_TRUE(runBool("gl.getParameter(0x8B8D) === program"));
    // GL's name for the program is taken from its current binding; the uniform locations are
    // already numbers, so script and raw GL can talk about the same uniform.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    float values[16] = {};
    glGetUniformfv(GLuint(current), GLint(runNumber("u")), values);
    EXPECT_EQ((std::vector<float>(values, values + 3)), (std::vector<float>{1, 2, 3}));
    // A context that rounded the count up, or passed on the stray 7, would have changed this third
    // vector.
    glGetUniformfv(GLuint(current), GLint(runNumber("uLast")), values);
    EXPECT_EQ((std::vector<float>(values, values + 3)), (std::vector<float>{9, 9, 9}));
    glGetUniformfv(GLuint(current), GLint(runNumber("gl.getUniformLocation(program, 'm')")), values);
    EXPECT_EQ(values[15], 2.0f);
    // Two numbers are too few for a three-component attribute, so the earlier 5,5,5 has to stand,
    // not 1,2 with something filled in.
    glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, values);
    EXPECT_EQ((std::vector<float>(values, values + 3)), (std::vector<float>{5, 5, 5}));
}

// Script gives viewports in canvas units. On the screen they are scaled to real pixels, and on a
// script framebuffer they are taken as they are.
TEST_F(WebGLContextTest, ViewportsAreScaledOnTheScreenOnly)
{
    // A 32x32 canvas on the 64x64 screen: two screen pixels per canvas unit.
    screenMetrics().setCanvasWidth(32);
    screenMetrics().setCanvasHeight(32);
    run("gl.viewport(0, 0, 32, 32);");
    // The factor is 64 / 32 = 2, so a request for 32x32 reads back as 64x64.
    EXPECT_EQ(runString("Array.from(gl.getParameter(0x0BA2)).join()"), "0,0,64,64");
    run("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb);");
    // No new viewport call was made: binding the framebuffer alone has to apply the script's 32x32
    // again, this time unscaled.
    EXPECT_EQ(runString("Array.from(gl.getParameter(0x0BA2)).join()"), "0,0,32,32");
    // The reverse direction: 16x16 is set on the framebuffer and must turn into 32x32 when the
    // screen is bound again, so the context has to remember the unscaled request.
    run("gl.viewport(0, 0, 16, 16); gl.bindFramebuffer(0x8D40, null);");
    EXPECT_EQ(runString("Array.from(gl.getParameter(0x0BA2)).join()"), "0,0,32,32");
    // Reading back is in screen pixels, never scaled.
    run("gl.clearColor(0, 1, 0, 1); gl.clear(0x4000);");
    EXPECT_EQ(pixelAt(63, 63), text(kGreen));
}

// Walks through what happens to bindings, attachments and screen ownership when the object
// concerned is deleted or released.
TEST_F(WebGLContextTest, BindingsAndObjectsLiveAsLongAsTheyAreHeld)
{
    // Two targets are bound and one buffer deleted: just the index binding that held it may fall
    // to null, and the array binding has to stay.
    run("var e = gl.createBuffer(); gl.bindBuffer(0x8893, e); var a = gl.createBuffer(); gl.bindBuffer(0x8892, a);"
        "gl.deleteBuffer(e);");
    EXPECT_TRUE(runBool("gl.getParameter(0x8895) === null"));   // ELEMENT_ARRAY_BUFFER_BINDING
    EXPECT_TRUE(runBool("gl.getParameter(0x8894) === a"));      // ARRAY_BUFFER_BINDING kept
    run("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb); gl.deleteFramebuffer(fb);");
    EXPECT_TRUE(runBool("gl.getParameter(0x8CA6) === null"));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Deleting the bound framebuffer brings back the screen's framebuffer in GL, whose name need
    // not be 0, while the script sees null.
    EXPECT_EQ(uint32_t(bound), screen->getDefaultFramebuffer());

    // The program already has a vertex shader when the second arrives, so attaching v2 fails, and
    // detaching it fails as well because it was never attached. Both are reported in the log.
    run("var p = gl.createProgram(); var v1 = gl.createShader(0x8B31), v2 = gl.createShader(0x8B31);"
        "gl.attachShader(p, v1); gl.attachShader(p, v2); gl.detachShader(p, v2);");
    EXPECT_NE(log.all().find("attachShader attachShader error"), std::string::npos);
    EXPECT_NE(log.all().find("detachShader detachShader error"), std::string::npos);

    // A context that took the screen gives it up when it goes.
    WebGLRenderingContext* other = WebGLRenderingContext::create(false);
    other->drawToDrawingBuffer();
    EXPECT_EQ(screen->owner, static_cast<DrawingContext*>(other));
    // This drops the reference that create returned, and the context goes with it. Its owner
    // pointer and texture have to be cleared from the screen, or the screen would go on pointing
    // at an object that no longer exists.
    NativeObject::unref(other);
    EXPECT_EQ(screen->owner, nullptr);
    EXPECT_EQ(screen->drawingBuffer(), nullptr) << "the screen kept showing a texture that is gone";
}

// Ownership of the screen moves to the offscreen context and back; what is presented has to follow
// the current owner and not the one before.
TEST_F(WebGLContextTest, TheScreenShowsOnlyItsOwnersDrawing)
{
    // An offscreen context takes the screen, then the screen's own context takes it back.
    run(R"(
        var off = tolvan_native.WebGLRenderingContext.create(false);
        off.setCanvasWidth(64); off.setCanvasHeight(64);
        off.clearColor(0, 0, 1, 1); off.clear(0x4000);
        off.drawToDrawingBuffer();
        gl.drawToDrawingBuffer();
        gl.clearColor(1, 0, 0, 1); gl.clear(0x4000);
    )");
    // owner is a DrawingContext pointer, so the native object behind gl is cast to that base
    // before the two are compared.
    EXPECT_EQ(screen->owner, dynamic_cast<DrawingContext*>(privateNativeObject(context, run("gl"))));
    // Presenting is the step where a leftover texture would be painted over the screen, so the red
    // pixel is read after it and not before.
    screen->presentFrame();
    EXPECT_EQ(screen->drawingBuffer(), nullptr);
    EXPECT_EQ(screenPixel(32, 32), kRed) << "the previous owner's texture was painted over the screen";
}

// A resize makes new storage for the canvas, which needs GL bindings of its own for a moment;
// those that the script made must be back afterwards. It calls the native class directly, so the
// test holds the references.
TEST_F(WebGLContextTest, ResizingAnOffscreenCanvasKeepsTheScriptsBindings)
{
    graphicsEnvironment().miniGame = true;
    WebGLRenderingContext* off = WebGLRenderingContext::create(false);
    off->setCanvasWidth(8);
    off->setCanvasHeight(8);
    WebGLTexture* texture = off->createTexture();
    WebGLTexture* cube = off->createTexture();
    WebGLRenderbuffer* renderbuffer = off->createRenderbuffer();
    off->bindTexture(GL_TEXTURE_2D, texture);
    off->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The last binding is of another target: the 2D one must come back all the same.
    off->bindTexture(GL_TEXTURE_CUBE_MAP, cube);
    // The canvas already has a size of 8x8, so these two calls really resize it while three script
    // objects are bound.
    off->setCanvasWidth(16);
    off->setCanvasHeight(16);

    // The queries below are raw GL and answer for the current context, so the offscreen one has to
    // be made current first.
    off->ensureCurrent();
    GLint bound2D = 0, boundCube = 0, boundRenderbuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound2D);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &boundCube);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    EXPECT_EQ(uint32_t(bound2D), texture->name);
    EXPECT_EQ(uint32_t(boundCube), cube->name);
    EXPECT_EQ(uint32_t(boundRenderbuffer), renderbuffer->name);
    // The cache has to agree with GL after the resize: it remembers the latest texture bind, which
    // was the cube map. If it still named a texture used during the resize, a later bind could be
    // skipped wrongly or restore the wrong object.
    const GLStateCache& cache = off->glContext()->stateCache();
    EXPECT_EQ(cache.textureTarget, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(cache.texture, cube->name);
    // Gives back the references from the create calls, with the context last so that its objects
    // are released while it still exists.
    for (NativeObject* object : std::initializer_list<NativeObject*>{texture, cube, renderbuffer, off})
        NativeObject::unref(object);
}

// Spot checks of the query functions, including the parameters they do not answer, where some give
// -1 and others an error.
TEST_F(WebGLContextTest, QueriesAnswerByTheirTables)
{
    // The flip setting can be stored but not queried: the answer reads as false although it was
    // just set to 1, and INVALID_ENUM is recorded, which the next line collects. The getError in
    // between makes sure that error comes from the query.
    EXPECT_FALSE(runBool("gl.pixelStorei(0x9240, 1); gl.getError(); gl.getParameter(0x9240)"));
    EXPECT_EQ(runNumber("gl.getError()"), GL_INVALID_ENUM);
    EXPECT_EQ(runNumber("gl.getParameter(0x86A3).length"), 0); // COMPRESSED_TEXTURE_FORMATS
    run("var t = gl.createTexture(); gl.bindTexture(0x0DE1, t); gl.texParameteri(0x0DE1, 0x2801, 0x2600);"
        "var r = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, r); gl.renderbufferStorage(0x8D41, 0x84F9, 8, 4);");
    EXPECT_EQ(runNumber("gl.getTexParameter(0x0DE1, 0x2801)"), GL_NEAREST);
    EXPECT_EQ(runNumber("gl.getTexParameter(0x0DE1, 0x813A)"), -1);
    // The storage is 8 by 4, so 8 is the width; the uneven size tells it from the height.
    EXPECT_EQ(runNumber("gl.getRenderbufferParameter(0x8D41, 0x8D42)"), 8);  // packed depth-stencil storage
    EXPECT_EQ(runNumber("gl.getRenderbufferParameter(0x8D41, 0x8CAB)"), -1); // RENDERBUFFER_SAMPLES
    // The limit depends on the driver, so it is read from GL and compared instead of being written
    // down as a number.
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_GT(maxTextureSize, 0);
    EXPECT_EQ(runNumber("gl.getParameter(0x0D33)"), maxTextureSize); // MAX_TEXTURE_SIZE
    EXPECT_TRUE(runBool("gl.useProgram(quadProgram); gl.getParameter(0x8B8D) === quadProgram"));
    EXPECT_TRUE(runBool("gl.useProgram(null); gl.getParameter(0x8B8D) === null"));
    // Object.keys follows the order in which the properties were set, so the order is checked
    // together with the names.
    EXPECT_EQ(runString("JSON.stringify(Object.keys(gl.getShaderPrecisionFormat(0x8B30, 0x8DF2)))"),
              "[\"rangeMin\",\"rangeMax\",\"precision\"]");
}

TEST_F(WebGLContextTest, ForwardedCallsAndParametersKeepTheirScriptTypes)
{
    // One row per kind of forwarded call and of getParameter answer: the script type and value.
    run(R"(
        function shown(v) {
            var tag = Object.prototype.toString.call(v).slice(8, -1);
            return tag + ' ' + JSON.stringify(ArrayBuffer.isView(v) ? Array.from(v) : v);
        }
    )");
    // Some answers are not the number that went in: stencilMask(-1) sets all 32 bits but reads
    // back as 2147483647, the largest signed 32-bit value, and a stencil reference of -1 is held
    // at 0. When one of two blend equations is refused, the other must not be applied either, so
    // the alpha equation still reads 32774, the default. Rows put back what later ones depend on,
    // and the last row finds no error left over.
    struct Case {
        const char* label;
        const char* call;
        const char* shown;
    } cases[] = {
        {"a GLboolean argument as a truth value", "gl.depthMask('no'); gl.getParameter(0x0B72)", "Boolean true"},
        {"a GLboolean argument false", "gl.depthMask(0); var m = gl.getParameter(0x0B72); gl.depthMask(true); m",
         "Boolean false"},
        {"a float and a GLboolean", "gl.sampleCoverage(0.5, 2); [gl.getParameter(0x80AA), gl.getParameter(0x80AB)]",
         "Array [0.5,true]"},
        {"an unsigned parameter", "gl.stencilMask(-1); gl.getParameter(0x0B98)", "Number 2147483647"},
        {"a signed parameter", "gl.stencilFunc(0x0207, -1, 255); gl.getParameter(0x0B97)", "Number 0"},
        {"an enum parameter", "gl.getParameter(0x8192)", "Number 4352"},
        {"an integer parameter", "gl.activeTexture(0x84C1); var u = gl.getParameter(0x84E0); gl.activeTexture(0x84C0); u",
         "Number 33985"},
        {"a float parameter", "gl.lineWidth(1); gl.getParameter(0x0B21)", "Number 1"},
        {"two floats", "gl.depthRange(0.25, 0.75); gl.getParameter(0x0B70)", "Float32Array [0.25,0.75]"},
        {"four floats", "gl.blendColor(0.5, 0, 1, 0.25); gl.getParameter(0x8005)", "Float32Array [0.5,0,1,0.25]"},
        {"four integers", "gl.scissor(1, 2, 3, 4); gl.getParameter(0x0C10)", "Int32Array [1,2,3,4]"},
        {"two integers", "gl.getParameter(0x0D3A).length", "Number 2"},
        {"a GL string", "typeof gl.getParameter(0x1F00)", "String \"string\""},
        {"a binding with nothing bound", "gl.getParameter(0x8514)", "Null null"},
        {"a renderbuffer binding", "var rb2 = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, rb2); gl.getParameter(0x8CA7) === rb2",
         "Boolean true"},
        {"a parameter WebGL does not answer", "gl.getParameter(0x0C23)", "Undefined undefined"},
        {"a capability asked", "gl.enable(0x0B44); var on = gl.isEnabled(0x0B44); gl.disable(0x0B44); [on, gl.isEnabled(0x0B44)]",
         "Array [true,false]"},
        {"a capability WebGL 1.0 does not have, asked", "gl.getError(); [gl.isEnabled(0x8C89), gl.getError()]",
         "Array [false,1280]"},
        {"one blend equation WebGL 1.0 does not have",
         "gl.getError(); gl.blendEquationSeparate(0x800B, 0x8007); [gl.getError(), gl.getParameter(0x883D)]",
         "Array [1280,32774]"},
        {"blend equations", "gl.blendEquationSeparate(0x800A, 0x800B); [gl.getParameter(0x8009), gl.getParameter(0x883D)]",
         "Array [32778,32779]"},
        {"a forwarded result", "gl.checkFramebufferStatus(0x8D40)", "Number 36053"},
        {"the forwarded calls left no error", "gl.getError()", "Number 0"},
    };
    // The row goes into a template literal and through eval, so it can contain several statements
    // and both kinds of plain quotes; the value of its last expression is what shown() describes,
    // as type and JSON.
    for (const Case& c : cases)
        EXPECT_EQ(runString(std::string("shown(eval(`") + c.call + "`))"), c.shown) << c.label;
}

// The call is made on the source context, but the pixels must land in the texture bound in gl, a
// different context, so both have to cooperate on one texture.
TEST_F(WebGLContextTest, CopiesACanvasIntoTheScreensBoundTexture)
{
    graphicsEnvironment().miniGame = true;
    run(R"(
        var source = tolvan_native.WebGLRenderingContext.create(false);
        source.setCanvasWidth(4); source.setCanvasHeight(4);
        source.clearColor(0, 0, 1, 1); source.clear(0x4000);
        var copy = gl.createTexture();
        gl.bindTexture(0x0DE1, copy);
        gl.texParameteri(0x0DE1, 0x2801, 0x2600);
        gl.texParameteri(0x0DE1, 0x2800, 0x2600);
        source.copyTexImage2DToCurrentTexture();
        drawQuad(copy);
    )");
    // The texture had no image before the copy, and the source was cleared to blue, so blue in the
    // middle of the quad comes from the copied canvas.
    EXPECT_EQ(pixelAt(32, 32), text(kBlue));
}

TEST_F(WebGLContextTest, StorageMadeWithoutDataReadsBackAsZeros)
{
    // WebGL 1.0 section 4.1. Each row fills storage with a pattern, then makes the object's
    // storage again, of the same size, without data (the driver keeps the memory it had), and
    // reads it back: textures drawn over the whole screen, renderbuffers read through a
    // framebuffer (colour), or drawn against: stencil with an EQUAL test at 0, depth, which
    // must hold the default clear depth 1.0, with a LESS test at 0.95 (the pattern is 0.7).
    run(R"(
        function screenBytes() { var a = new Uint8Array(64 * 64 * 4); gl.readPixels(0, 0, 64, 64, 0x1908, 0x1401, a); return a; }
        function mismatches(a, expected) {
            var n = 0;
            for (var i = 0; i < a.length; ++i) if (a[i] !== expected[i % 4]) ++n;
            return n;
        }
        function nullTexture(format, type, bytesPerPixel) {
            var t = gl.createTexture();
            gl.bindTexture(0x0DE1, t);
            gl.texImage2D(0x0DE1, 0, format, 64, 64, 0, format, type, new Uint8Array(64 * 64 * bytesPerPixel).fill(0xA7));
            gl.texImage2D(0x0DE1, 0, format, 64, 64, 0, format, type, null);
            gl.texParameteri(0x0DE1, 0x2801, 0x2600);
            gl.texParameteri(0x0DE1, 0x2800, 0x2600);
            gl.texParameteri(0x0DE1, 0x2802, 0x812F);
            gl.texParameteri(0x0DE1, 0x2803, 0x812F);
            gl.bindFramebuffer(0x8D40, null);
            gl.clearColor(0.2, 0.4, 0.6, 0.8); gl.clear(0x4000);
            drawQuad(t);
            return screenBytes();
        }
        var target = gl.createTexture();
        gl.bindTexture(0x0DE1, target);
        gl.texImage2D(0x0DE1, 0, 0x1908, 64, 64, 0, 0x1908, 0x1401, new Uint8Array(64 * 64 * 4));
        function renderbuffer(format, attachment, dirty) {
            var fb = gl.createFramebuffer();
            var rb = gl.createRenderbuffer();
            gl.bindRenderbuffer(0x8D41, rb);
            gl.renderbufferStorage(0x8D41, format, 64, 64);
            gl.bindFramebuffer(0x8D40, fb);
            gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, target, 0);
            gl.framebufferRenderbuffer(0x8D40, attachment, 0x8D41, rb);
            dirty();
            gl.renderbufferStorage(0x8D41, format, 64, 64);
            return rb;
        }
        function colourRenderbuffer(format) {
            renderbuffer(format, 0x8CE0, function () { gl.clearColor(0.6, 0.2, 0.8, 0.4); gl.clear(0x4000); });
            return screenBytes();
        }
        // Drawn red where the new storage passes the tests; then the colour target.
        function testedRenderbuffer(format, attachment, useDepth, useStencil) {
            renderbuffer(format, attachment, function () {
                gl.clearDepth(0.7); gl.clearStencil(0x5A); gl.clear(0x100 | 0x400);
                gl.clearDepth(1); gl.clearStencil(0);
            });
            gl.clearColor(0, 0, 0, 0); gl.clear(0x4000);
            if (useDepth) { gl.enable(0x0B71); gl.depthFunc(0x0201); }
            if (useStencil) { gl.enable(0x0B90); gl.stencilFunc(0x0202, 0, 0xFF); }
            drawQuad(null, [1, 0, 0, 1], 0.9);
            gl.disable(0x0B71); gl.disable(0x0B90); gl.depthFunc(0x0201);
            var bytes = screenBytes();
            gl.bindFramebuffer(0x8D40, null);
            return bytes;
        }
    )");
    // expected is the colour that the whole 64x64 read must have. Formats without alpha read as
    // 255 there, hence {0, 0, 0, 255} for RGB, LUMINANCE and 565. For depth and stencil, red means
    // the test passed: 0.95 is less than a fresh depth of 1.0 but not less than a leftover 0.7,
    // and a fresh stencil of 0 equals the reference while a leftover 0x5A does not.
    struct Case {
        const char* label;
        const char* read;
        Rgba expected;
    } cases[] = {
        {"RGBA texture", "nullTexture(0x1908, 0x1401, 4)", {0, 0, 0, 0}},
        {"RGB texture", "nullTexture(0x1907, 0x1401, 3)", {0, 0, 0, 255}},
        {"LUMINANCE texture", "nullTexture(0x1909, 0x1401, 1)", {0, 0, 0, 255}},
        {"ALPHA texture", "nullTexture(0x1906, 0x1401, 1)", {0, 0, 0, 0}},
        {"LUMINANCE_ALPHA texture", "nullTexture(0x190A, 0x1401, 2)", {0, 0, 0, 0}},
        {"RGBA 4444 texture", "nullTexture(0x1908, 0x8033, 2)", {0, 0, 0, 0}},
        {"RGB 565 texture", "nullTexture(0x1907, 0x8363, 2)", {0, 0, 0, 255}},
        {"RGBA4 renderbuffer", "colourRenderbuffer(0x8056)", {0, 0, 0, 0}},
        {"RGB5_A1 renderbuffer", "colourRenderbuffer(0x8057)", {0, 0, 0, 0}},
        {"RGB565 renderbuffer", "colourRenderbuffer(0x8D62)", {0, 0, 0, 255}},
        {"DEPTH_COMPONENT16 renderbuffer", "testedRenderbuffer(0x81A5, 0x8D00, true, false)", {255, 0, 0, 255}},
        {"STENCIL_INDEX8 renderbuffer", "testedRenderbuffer(0x8D48, 0x8D20, false, true)", {255, 0, 0, 255}},
        {"DEPTH_STENCIL renderbuffer", "testedRenderbuffer(0x84F9, 0x821A, true, true)", {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        // Built as a script array literal such as [0,0,0,255], which mismatches() indexes with i %
        // 4 to match bytes to channels.
        const std::string expected = "[" + std::to_string(c.expected[0]) + "," + std::to_string(c.expected[1]) + ","
            + std::to_string(c.expected[2]) + "," + std::to_string(c.expected[3]) + "]";
        // Counts wrong bytes over all 64 x 64 x 4 = 16384 of them, so a stale patch in some corner
        // is found too, and the failure shows how much was left.
        EXPECT_EQ(runNumber("mismatches(" + std::string(c.read) + ", " + expected + ")"), 0) << c.label;
        EXPECT_EQ(runNumber("gl.getError()"), 0) << c.label;
    }
}

// Uploads big textures of one colour and shrinks them onto the screen. The red clear colour shows
// through if nothing is drawn, and the green value of 128 would give away a wrong channel order or
// scale.
TEST_F(WebGLContextTest, LargeTexturesDrawTheirColour)
{
    for (int size : {2048, 4096}) {
        SCOPED_TRACE(size);
        run("var big = gl.createTexture(); gl.bindTexture(0x0DE1, big);"
            "var n = " + std::to_string(size) + ", texels = new Uint8Array(n * n * 4);"
            "for (var i = 0; i < texels.length; i += 4) { texels[i] = 0; texels[i + 1] = 128; texels[i + 2] = 255; texels[i + 3] = 255; }"
            "gl.texImage2D(0x0DE1, 0, 0x1908, n, n, 0, 0x1908, 0x1401, texels);"
            "gl.texParameteri(0x0DE1, 0x2801, 0x2601); gl.texParameteri(0x0DE1, 0x2800, 0x2601);"
            "gl.texParameteri(0x0DE1, 0x2802, 0x812F); gl.texParameteri(0x0DE1, 0x2803, 0x812F);"
            "gl.clearColor(1, 0, 0, 1); gl.clear(0x4000); drawQuad(big);");
        EXPECT_EQ(runNumber("gl.getError()"), 0);
        // With linear filtering and one colour throughout, it does not matter which texels a pixel
        // picks, so the match can be exact.
        EXPECT_EQ(pixelAt(10, 10), "0,128,255,255");
        EXPECT_EQ(pixelAt(60, 50), "0,128,255,255");
        // At 4096 the array alone is 4096 x 4096 x 4 bytes, 64 MiB, so texture and array are let
        // go before the next size.
        run("gl.deleteTexture(big); texels = null;");
    }
}

// WebGL 1.0 section 3: an object lives on while GL has it bound, though the script dropped
// every reference. A page that keeps only its program (the conformance pages' unit quad)
// still draws after a garbage collection: the buffer its attribute array reads stays.
TEST_F(WebGLContextTest, AnAttributeArraysBufferOutlivesTheScriptsReferences)
{
    // The buffers are made inside a function, so after it returns no script variable reaches them,
    // and the last bindBuffer moves the array binding away as well. The attribute array is then
    // the one thing still using vertices.
    run(R"(
        gl.useProgram(quadProgram);
        (function () {
            var vertices = gl.createBuffer();
            gl.bindBuffer(0x8892, vertices);
            gl.bufferData(0x8892, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), 0x88E4);
            var pos = gl.getAttribLocation(quadProgram, 'a_pos');
            gl.enableVertexAttribArray(pos);
            gl.vertexAttribPointer(pos, 2, 0x1406, false, 0, 0);
            // The binding moves on to a buffer nobody keeps either.
            gl.bindBuffer(0x8892, gl.createBuffer());
        })();
        gl.uniform1f(gl.getUniformLocation(quadProgram, 'u_textured'), 0);
        gl.uniform4fv(gl.getUniformLocation(quadProgram, 'u_color'), [0, 1, 0, 1]);
    )");
    // Frames later (objects handed to a script are held a few frames), the collector runs.
    for (int frame = 0; frame < 10; ++frame)
        advanceHoldFrame();
    engine->collectGarbageNow();
    // Draws from the attribute layout set before the collection. If the buffer had gone with its
    // script object, the draw would raise an error or leave the red clear colour on the screen.
    run("gl.clearColor(1, 0, 0, 1); gl.clear(0x4000); gl.drawArrays(5, 0, 4);");
    EXPECT_EQ(runNumber("gl.getError()"), 0);
    EXPECT_EQ(pixelAt(32, 32), "0,255,0,255");
}

// Binding null unbinds, for both targets: a fill afterwards is INVALID_OPERATION and leaves the
// buffer bound before untouched.
TEST_F(WebGLContextTest, BindingNullUnbindsTheBuffer)
{
    // The second string is the query that reports the binding of the first, since GL uses separate
    // values for the target and for asking what is bound there.
    for (const char* target : {"0x8892", "0x8893"}) {
        const std::string binding = std::string(target) == "0x8892" ? "0x8894" : "0x8895";
        run(std::string("var kept = gl.createBuffer(); gl.bindBuffer(") + target + ", kept);"
            "gl.bufferData(" + target + ", new Uint8Array(8), 0x88E4);"
            "gl.bindBuffer(" + target + ", null);"
            "gl.bufferData(" + target + ", new Uint8Array(64), 0x88E4);");
        // This is INVALID_OPERATION from the 64-byte fill, which had no buffer to go to.
        EXPECT_EQ(runNumber("gl.getError()"), 0x0502) << target;
        EXPECT_EQ(runNumber("gl.getParameter(" + binding + ") === null ? 1 : 0"), 1) << target;
        // Binding kept again and asking its size tells the two fills apart: 8 from the first,
        // where 64 would mean the refused one reached it after all.
        EXPECT_EQ(runNumber("gl.bindBuffer(" + std::string(target) + ", kept); gl.getBufferParameter(" + target
                            + ", 0x8764)"),
                  8)
            << target;
    }
}

TEST_F(WebGLContextTest, NonPowerOfTwoTexturesSampleAsWebGLOneSays)
{
    // OpenGL ES 2.0 section 3.8.2, kept by WebGL 1.0: a texture that is not a power of two on
    // each side samples as opaque black unless it is clamped to its edges and not mipmapped.
    // OpenGL ES 3 samples all of these.
    run(R"(
        function sampled(w, h, wrap, minFilter, mipmap) {
            var t = gl.createTexture();
            gl.bindTexture(0x0DE1, t);
            var texels = new Uint8Array(w * h * 4);
            for (var i = 0; i < texels.length; i += 4) { texels[i] = 255; texels[i + 1] = 255; texels[i + 3] = 255; }
            gl.texImage2D(0x0DE1, 0, 0x1908, w, h, 0, 0x1908, 0x1401, texels);
            if (mipmap) gl.generateMipmap(0x0DE1);
            var mipError = gl.getError();
            gl.texParameteri(0x0DE1, 0x2801, minFilter);
            gl.texParameteri(0x0DE1, 0x2800, 0x2601);
            gl.texParameteri(0x0DE1, 0x2802, wrap);
            gl.texParameteri(0x0DE1, 0x2803, wrap);
            gl.clearColor(0, 0, 1, 1); gl.clear(0x4000);
            drawQuad(t);
            gl.deleteTexture(t);
            return px(32, 32) + ' ' + mipError + ' ' + gl.getError();
        }
    )");
    // Each result reads as pixel, error from generateMipmap, error from the rest. The texels are
    // yellow and the clear colour is blue, so yellow means the texture was sampled, black that it
    // counted as unusable, and blue that the quad was not drawn. 1282 is INVALID_OPERATION;
    // drawing with an unusable texture is no error in itself, hence the zeros.
    struct Case {
        const char* label;
        const char* call;
        const char* result;
    } cases[] = {
        {"NPOT, clamped, LINEAR", "sampled(30, 20, 0x812F, 0x2601, false)", "255,255,0,255 0 0"},
        {"NPOT, REPEAT", "sampled(30, 20, 0x2901, 0x2601, false)", "0,0,0,255 0 0"},
        {"NPOT, MIRRORED_REPEAT", "sampled(30, 20, 0x8370, 0x2601, false)", "0,0,0,255 0 0"},
        {"NPOT, clamped, a mipmap filter", "sampled(30, 20, 0x812F, 0x2703, false)", "0,0,0,255 0 0"},
        // generateMipmap is refused on NPOT storage, so the mipmap filter still finds none.
        {"NPOT, generateMipmap", "sampled(30, 20, 0x812F, 0x2703, true)", "0,0,0,255 1282 0"},
        {"POT, REPEAT with mipmaps", "sampled(32, 16, 0x2901, 0x2703, true)", "255,255,0,255 0 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runString(c.call), c.result) << c.label;
}

// Each row attaches something next to an 8x8 colour texture and records the status along with the
// errors of a clear, a read and a draw.
TEST_F(WebGLContextTest, FramebufferCompletenessIsWebGLOnes)
{
    // WebGL 1.0 section 6.6 and OpenGL ES 2.0 section 4.4.5: one size for every attachment, the
    // packed depth-stencil format only at DEPTH_STENCIL_ATTACHMENT, and never two of the depth,
    // stencil and depth-stencil points at once. An incomplete framebuffer takes no clear, draw
    // or read.
    run(R"(
        function storage(format, w, h) {
            var rb = gl.createRenderbuffer();
            gl.bindRenderbuffer(0x8D41, rb);
            gl.renderbufferStorage(0x8D41, format, w, h);
            return rb;
        }
        function status(attach) {
            var colour = gl.createTexture();
            gl.bindTexture(0x0DE1, colour);
            gl.texImage2D(0x0DE1, 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, null);
            var fb = gl.createFramebuffer();
            gl.bindFramebuffer(0x8D40, fb);
            gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, colour, 0);
            attach();
            var result = gl.checkFramebufferStatus(0x8D40);
            gl.getError();
            gl.clear(0x4000);
            var clearError = gl.getError();
            gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, new Uint8Array(4));
            var readError = gl.getError();
            drawQuad(null, [1, 1, 1, 1]);
            var drawError = gl.getError();
            gl.bindFramebuffer(0x8D40, null);
            return result + ' ' + clearError + ' ' + readError + ' ' + drawError;
        }
    )");
    const std::string complete = std::to_string(GL_FRAMEBUFFER_COMPLETE) + " 0 0 0";
    // 1286 is INVALID_FRAMEBUFFER_OPERATION, expected three times: for the clear, the read and the
    // draw. status() calls getError between them, so one refusal cannot hide another.
    const auto refused = [](GLenum status) { return std::to_string(status) + " 1286 1286 1286"; };
    // attach is script text for a function that status() calls while the new framebuffer is bound
    // and before the status is taken. The storage() call inside binds the renderbuffer it creates,
    // which is harmless as the attachment is given by object.
    struct Case {
        const char* label;
        const char* attach;
        std::string result;
    } cases[] = {
        {"colour alone", "function () {}", complete},
        {"DEPTH_COMPONENT16 of the same size", "function () { gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, storage(0x81A5, 8, 8)); }",
         complete},
        {"DEPTH_STENCIL at DEPTH_STENCIL_ATTACHMENT", "function () { gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, storage(0x84F9, 8, 8)); }",
         complete},
        {"a depth renderbuffer of another size", "function () { gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, storage(0x81A5, 16, 8)); }",
         refused(GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS)},
        {"DEPTH_STENCIL at DEPTH_ATTACHMENT", "function () { gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, storage(0x84F9, 8, 8)); }",
         refused(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT)},
        {"depth and stencil renderbuffers apart",
         "function () { gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, storage(0x81A5, 8, 8));"
         " gl.framebufferRenderbuffer(0x8D40, 0x8D20, 0x8D41, storage(0x8D48, 8, 8)); }",
         refused(GL_FRAMEBUFFER_UNSUPPORTED)},
        {"depth and depth-stencil together",
         "function () { gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, storage(0x84F9, 8, 8));"
         " gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, storage(0x81A5, 8, 8)); }",
         refused(GL_FRAMEBUFFER_UNSUPPORTED)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runString("status(" + std::string(c.attach) + ")"), c.result) << c.label;
}

// Attaches one object to two framebuffers, deletes it while the second is bound, and follows it
// until the first lets go of it.
TEST_F(WebGLContextTest, ObjectsDeletedWhileAttachedLeaveOnlyTheBoundFramebuffer)
{
    // WebGL 1.0 section 5.14 and OpenGL ES 2.0 section 4.4.3: a delete detaches the object from
    // the bound framebuffer only; a framebuffer that was not bound keeps it attached and usable
    // until it is detached there.
    run(R"(
        function make(kind) {
            if (kind == 'texture') {
                var t = gl.createTexture();
                gl.bindTexture(0x0DE1, t);
                gl.texImage2D(0x0DE1, 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, null);
                return t;
            }
            var rb = gl.createRenderbuffer();
            gl.bindRenderbuffer(0x8D41, rb);
            gl.renderbufferStorage(0x8D41, 0x8056, 8, 8);
            return rb;
        }
        function attach(object) {
            if (kind == 'texture') gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, object, 0);
            else gl.framebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, object);
        }
        function remove(object) { if (kind == 'texture') gl.deleteTexture(object); else gl.deleteRenderbuffer(object); }
    )");
    struct Case {
        const char* kind;
        bool texture;
        // The two kinds end differently on purpose: the texture is replaced at its attachment
        // point by a new one, and the renderbuffer goes when its framebuffer is deleted. Both have
        // to free the GL name.
        const char* detachLast; // with fb, the last framebuffer holding it, bound
    } cases[] = {
        {"texture", true, "attach(make(kind));"},
        {"renderbuffer", false, "gl.deleteFramebuffer(fb);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // kind is a script global that attach() and remove() read to pick the texture or
        // renderbuffer calls. fb is cleared to red so its content can be recognised later, and fb2
        // is left bound, because the delete may detach from that one alone.
        run(std::string("var kind = '") + c.kind + "', object = make(kind);"
            "var fb = gl.createFramebuffer(), fb2 = gl.createFramebuffer();"
            "gl.bindFramebuffer(0x8D40, fb2); attach(object);"
            "gl.bindFramebuffer(0x8D40, fb); attach(object); gl.viewport(0, 0, 8, 8);"
            "gl.clearColor(1, 0, 0, 1); gl.clear(0x4000); gl.bindFramebuffer(0x8D40, fb2);");
        auto* object = dynamic_cast<WebGLObject*>(privateNativeObject(context, run("object")));
        ASSERT_NE(object, nullptr);
        // Taken before the delete, so that the last check asks GL about the same name whatever the
        // native object holds by then.
        const GLuint name = object->name;

        // Deleted while fb2 is bound: fb2 lets go of it, in GL too, and so does the binding.
        EXPECT_EQ(runString("remove(object); [gl.getError(), gl.checkFramebufferStatus(0x8D40),"
                            " gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD0)].join(' ')"),
                  "0 36055 0");
        // Both start at -1, so a query that fails and writes nothing cannot pass for GL_NONE or
        // for an empty binding, which are 0.
        GLint type = -1, binding = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &type);
        EXPECT_EQ(type, GL_NONE);
        glGetIntegerv(c.texture ? GL_TEXTURE_BINDING_2D : GL_RENDERBUFFER_BINDING, &binding);
        EXPECT_EQ(binding, 0);

        // fb still has it: complete, with what was drawn, and drawn into again.
        EXPECT_EQ(runString("gl.bindFramebuffer(0x8D40, fb); [gl.checkFramebufferStatus(0x8D40),"
                            " gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD1) === object, px(0, 0)].join(' ')"),
                  "36053 true 255,0,0,255");
        // Clearing to another colour shows that the deleted object can still be written and read
        // through fb, not just that its old pixels survived.
        EXPECT_EQ(runString("gl.clearColor(0, 1, 0, 1); gl.clear(0x4000); px(0, 0) + ' ' + gl.getError()"),
                  "0,255,0,255 0");
        // A second delete does nothing, not even to the bound framebuffer.
        EXPECT_EQ(runString("remove(object); gl.getError() + ' ' + gl.checkFramebufferStatus(0x8D40)"), "0 36053");

        // Once the last framebuffer lets go of it, its GL name is freed.
        run(c.detachLast);
        // GL answers false here once the name has been freed. While the object was still attached
        // to fb the name had to stay in use, which the reads above depended on.
        EXPECT_EQ(c.texture ? glIsTexture(name) : glIsRenderbuffer(name), GL_FALSE);
        // Puts the screen and its full viewport back, since the next row starts with the same
        // global state.
        run("gl.bindFramebuffer(0x8D40, null); gl.viewport(0, 0, 64, 64);");
    }
}

// Checks getFramebufferAttachmentParameter for each kind of attachment, and that a deleted object
// cannot be bound again.
TEST_F(WebGLContextTest, AttachmentQueriesAndDeletedObjectsFollowWebGLOne)
{
    // named() turns an object answer into a short word by identity, so the table can tell the
    // script's own object from another one of the same type. query() adds the error, read straight
    // after the call.
    run(R"(
        var tex = gl.createTexture(), cube = gl.createTexture(), rb = gl.createRenderbuffer(), fb = gl.createFramebuffer();
        gl.bindTexture(0x8513, cube);
        gl.texImage2D(0x851A, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null);
        gl.bindTexture(0x0DE1, tex);
        gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null);
        gl.bindRenderbuffer(0x8D41, rb);
        gl.renderbufferStorage(0x8D41, 0x81A5, 4, 4);
        function named(v) { return v === tex ? 'tex' : v === cube ? 'cube' : v === rb ? 'rb' : String(v); }
        function query(attachment, pname) {
            var v = gl.getFramebufferAttachmentParameter(0x8D40, attachment, pname);
            return named(v) + ' ' + gl.getError();
        }
    )");
    // Rows run as a sequence: an empty setup means the state of the row before is used, so they
    // cannot be reordered or dropped singly. The numbers are GL values: 5890 is TEXTURE, 36161
    // RENDERBUFFER and 34074 is 0x851A, the cube face that was attached. Once rb is deleted with
    // fb bound, its point reads 0 with no error, like one that had nothing attached.
    struct Case {
        const char* label;
        const char* setup;
        const char* query;
        const char* result;
    } cases[] = {
        {"the default framebuffer", "gl.bindFramebuffer(0x8D40, null);", "query(0x8CE0, 0x8CD0)", "null 1282"},
        {"nothing attached: type", "gl.bindFramebuffer(0x8D40, fb);", "query(0x8CE0, 0x8CD0)", "0 0"},
        {"nothing attached: name", "", "query(0x8CE0, 0x8CD1)", "null 1280"},
        {"a point WebGL 1 does not have", "", "query(0x8CE1, 0x8CD0)", "null 1280"},
        {"another target", "", "named(gl.getFramebufferAttachmentParameter(0x8CA9, 0x8CE0, 0x8CD0)) + ' ' + gl.getError()",
         "null 1280"},
        {"texture: type", "gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0);", "query(0x8CE0, 0x8CD0)", "5890 0"},
        {"texture: name", "", "query(0x8CE0, 0x8CD1)", "tex 0"},
        {"texture: level", "", "query(0x8CE0, 0x8CD2)", "0 0"},
        {"texture: cube face of a 2D texture", "", "query(0x8CE0, 0x8CD3)", "0 0"},
        {"cube face", "gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x851A, cube, 0);", "query(0x8CE0, 0x8CD3)", "34074 0"},
        {"renderbuffer: type", "gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, rb);", "query(0x8D00, 0x8CD0)",
         "36161 0"},
        {"renderbuffer: name", "", "query(0x8D00, 0x8CD1)", "rb 0"},
        {"renderbuffer: a texture's parameter", "", "query(0x8D00, 0x8CD2)", "null 1280"},
        {"deleted with its framebuffer bound", "gl.deleteRenderbuffer(rb);", "query(0x8D00, 0x8CD0)", "0 0"},
        {"binding a deleted renderbuffer", "",
         "gl.bindRenderbuffer(0x8D41, rb); gl.getError() + ' ' + named(gl.getParameter(0x8CA7))", "1282 null"},
        {"binding a deleted texture", "gl.deleteTexture(tex);",
         "gl.bindTexture(0x0DE1, tex); gl.getError() + ' ' + named(gl.getParameter(0x8069))", "1282 null"},
    };
    for (const Case& c : cases) {
        // Setup runs apart from the query. An error it raised would show up in the query's result,
        // because query() does not clear old errors first.
        run(c.setup);
        EXPECT_EQ(runString(c.query), c.result) << c.label;
    }
}

} // namespace
