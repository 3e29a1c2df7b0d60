/*
 * Builds a script-driven WebGL fixture. SetUp fills the process-wide graphics environment with a
 * GL context and an image cache, then starts a script engine whose global context evaluates the
 * tests' source. Scripts draw through the registered bindings, and screenPixel reads the result
 * back from the screen context's default framebuffer. The environment holds raw pointers to
 * objects the fixture owns, so TearDown ends the engine first, then empties the environment, and
 * only then frees the cache and the context. The free functions supply pictures with known colours
 * and a small script class for images.
 */
#include "runtime/graphics/webgl/tests/support/WebGLTesting.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/io/FileTool.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

namespace tolvan::test {
namespace {

using I = ScriptBinding<Image, "Image">;

Image* makeImage() { return Image::create(); }
void imageLoad(Image* image, const std::string& path) { image->loadByPath(path); }
void imageLoadData(Image* image, const std::string& url) { image->loadByBase64(url); }
int32_t imageWidth(Image* image) { return image->width; }
int32_t imageHeight(Image* image) { return image->height; }
bool imageComplete(Image* image) { return image->complete; }
int32_t imageSourceKind(Image* image) { return image->sourceKind; }

const NativeFunctionEntry imageMethods[] = {
    I::method<"load", &imageLoad>(),
    I::method<"loadData", &imageLoadData>(),
};
const NativePropertyEntry imageProperties[] = {
    I::property<"width", &imageWidth>(),
    I::property<"height", &imageHeight>(),
    I::property<"complete", &imageComplete>(),
    I::property<"sourceKind", &imageSourceKind>(),
};
// Has static lifetime because Image::setScriptClass is handed its address, and exposeImage later
// looks up the class through the same object.
const ScriptClass testImageClass = {
    .name = "Image",
    .methods = imageMethods,
    .properties = imageProperties,
    .constructor = I::constructor<&makeImage>(),
};

} // namespace

// Evaluated once at global scope, so px, quadProgram, quadBuffer and drawQuad stay visible to
// later scripts in the same context. The four corners are in clip space and in strip order, so the
// quad covers the viewport at any size. v_uv maps a corner at -1 to 0 and one at 1 to 1. A failed
// compile or link throws, which run turns into a test failure. px returns the four bytes joined by
// commas, such as "255,0,0,255".
const char* const kQuadScript = R"(
var gl_COMPILE_STATUS = 0x8B81;
function px(x, y) { var a = new Uint8Array(4); gl.readPixels(x, y, 1, 1, 0x1908, 0x1401, a); return Array.from(a).join(','); }
var quadProgram = (function () {
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, gl_COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
        return s;
    }
    var p = gl.createProgram();
    gl.attachShader(p, shader(0x8B31,
        'attribute vec2 a_pos; uniform float u_z; varying vec2 v_uv;' +
        'void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos, u_z, 1.0); }'));
    gl.attachShader(p, shader(0x8B30,
        'precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex; uniform vec4 u_color;' +
        'uniform float u_textured;' +
        'void main() { gl_FragColor = u_textured > 0.5 ? texture2D(u_tex, v_uv) : u_color; }'));
    gl.linkProgram(p);
    if (gl.getProgramParameter(p, 0x8B82) !== 1) throw new Error(gl.getProgramInfoLog(p));
    return p;
})();
var quadBuffer = gl.createBuffer();
gl.bindBuffer(0x8892, quadBuffer);
gl.bufferData(0x8892, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), 0x88E4);
function drawQuad(texture, color, z) {
    gl.useProgram(quadProgram);
    gl.bindBuffer(0x8892, quadBuffer);
    var pos = gl.getAttribLocation(quadProgram, 'a_pos');
    gl.enableVertexAttribArray(pos);
    gl.vertexAttribPointer(pos, 2, 0x1406, false, 0, 0);
    gl.uniform1f(gl.getUniformLocation(quadProgram, 'u_z'), z || 0);
    gl.uniform1f(gl.getUniformLocation(quadProgram, 'u_textured'), texture ? 1 : 0);
    gl.uniform4fv(gl.getUniformLocation(quadProgram, 'u_color'), color || [0, 0, 0, 0]);
    if (texture) {
        gl.activeTexture(0x84C0);
        gl.bindTexture(0x0DE1, texture);
        gl.uniform1i(gl.getUniformLocation(quadProgram, 'u_tex'), 0);
    }
    gl.drawArrays(5, 0, 4);
}
)";

void WebGLTest::SetUp()
{
    HeadlessGLTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before any GL object is made.
    if (testing::Test::HasFatalFailure())
        return;
    // The reset comes first because it clears the work directory that the next line sets.
    FileTool::reset();
    FileTool::setWorkDirectory(log.home().path());
    ScreenMetrics& metrics = screenMetrics();
    metrics.setWindowSize(kWidth, kHeight);
    metrics.setDevicePixelRatio(1.0f);
    metrics.setCanvasWidth(kWidth);
    metrics.setCanvasHeight(kHeight);

    screen = std::make_unique<GLContext>();
    ASSERT_TRUE(screen->valid());
    // GL calls act on the current context, so this one is made current before its framebuffer is
    // laid out.
    screen->makeContextCurrent();
    screen->layoutFramebuffer(kWidth, kHeight);
    imageCache = std::make_unique<ImageCache>();
    GraphicsEnvironment& environment = graphicsEnvironment();
    // Assigning a fresh value drops whatever an earlier test left, so it must come before the
    // pointers are set.
    environment = {};
    environment.screen = screen.get();
    environment.imageCache = imageCache.get();

    bindings.registrations = webGLScriptRegistrations();
    // The table is filled and attached to the host before the engine is built from that host, so
    // it is complete when the global context is created.
    host.bindings = &bindings;
    engine = std::make_unique<ScriptEngine>(host);
    engine->createGlobalContext();
    context = engine->globalContext();
    registerTestImageClass(context, engine->runtimeJsObject());
}

void WebGLTest::TearDown()
{
    // TearDown also runs after a SetUp that stopped early, when there may be no engine. While the
    // engine is destroyed, the environment still points to a live cache and screen for any cleanup
    // that needs them.
    if (engine)
        engine->destroy();
    engine.reset();
    context = nullptr;
    GraphicsEnvironment& environment = graphicsEnvironment();
    environment = {};
    imageCache.reset();
    screen.reset();
    FileTool::reset();
    HeadlessGLTest::TearDown();
}

JSValueRef WebGLTest::run(const std::string& source)
{
    JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
    JSValueRef exception = nullptr;
    // A null this object means the global object, and 1 is the first line number used in error
    // messages.
    JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
    JSStringRelease(script);
    // An EXPECT is used because an ASSERT cannot appear in a function that returns a value. On an
    // exception the result is null, so undefined is returned and the callers' conversions still
    // get a real value.
    EXPECT_EQ(exception, nullptr) << (exception ? exceptionText(context, exception) : "");
    return result ? result : JSValueMakeUndefined(context);
}

void WebGLTest::exposeImage(Image* image, const std::string& name)
{
    // Must run before the next line, which reads the script object from image->jsObject.
    createJsObject(context, scriptClassRef(testImageClass), image);
    setNamedProperty(context, JSContextGetGlobalObject(context), name.c_str(), image->jsObject);
}

Rgba WebGLTest::screenPixel(int x, int y)
{
    screen->makeContextCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
    Rgba pixel = readPixel(x, y);
    // The direct bind above bypasses the state cache, so the framebuffer the cache records is
    // bound again. Otherwise later drawing that relies on the cache would go to the wrong target.
    glBindFramebuffer(GL_FRAMEBUFFER, screen->stateCache().framebuffer);
    return pixel;
}

std::vector<uint8_t> quadrantImage(int width, int height, Rgba topLeft, Rgba topRight, Rgba bottomLeft,
                                   Rgba bottomRight)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer halves give the extra row or column of an odd size to the bottom or right:
            // at width 3, column 0 is left and columns 1 and 2 are right.
            const Rgba& colour = y < height / 2 ? (x < width / 2 ? topLeft : topRight)
                                                : (x < width / 2 ? bottomLeft : bottomRight);
            std::copy(colour.begin(), colour.end(), pixels.begin() + (size_t(y) * size_t(width) + size_t(x)) * 4);
        }
    }
    return pixels;
}

// A failed assertion leaves only this function, so the caller goes on with a fatal failure
// recorded. JPEG stays lossy even at quality 100 and drops alpha, so colours read back from it
// need a tolerance.
void writeImageFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, bool jpeg)
{
    if (jpeg)
        ASSERT_TRUE(stbi_write_jpg(path.c_str(), width, height, 4, rgba.data(), 100));
    else
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4));
}

void registerTestImageClass(JSContextRef context, JSObjectRef target)
{
    // Set before registration, so the class is in place by the time a script can construct an
    // image.
    Image::setScriptClass(&testImageClass);
    registerScriptClass(context, testImageClass, target);
}

} // namespace tolvan::test
