// The canvas script classes in a real JavaScriptCore context over headless GL: the rows reach
// the native context, pixel arrays from scripts are checked, and gameLoadFont's JSON holds
// any path.

#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/canvas2d/CanvasBindings.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tolvan;
using tolvan::test::LogCapture;
using tolvan::test::RecordingHost;

namespace {

class CanvasBindingsTest : public tolvan::test::HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->makeContextCurrent();
        screen->layoutFramebuffer(16, 16);
        graphicsEnvironment() = {};
        graphicsEnvironment().screen = screen.get();
        bindings.registrations = canvasScriptRegistrations();
        host.bindings = &bindings;
        engine = std::make_unique<ScriptEngine>(host);
        engine->createGlobalContext();
        context = engine->globalContext();
    }

    void TearDown() override
    {
        engine->destroy();
        engine.reset();
        graphicsEnvironment() = {};
        screen.reset();
        HeadlessGLTest::TearDown();
    }

    std::string run(const std::string& source)
    {
        JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
        JSValueRef exception = nullptr;
        JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
        JSStringRelease(script);
        return jsValueToStdString(context, exception ? exception : result);
    }

    LogCapture log;
    RecordingHost host;
    ScriptBindingTable bindings;
    std::unique_ptr<GLContext> screen;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
};

TEST_F(CanvasBindingsTest, ScriptsDrawAndReadPixelsThroughTheRows)
{
    EXPECT_EQ(run(R"(
        var C = tolvan_native.CanvasRenderingContext2D;
        var c = C.create(false);
        c.setCanvasWidth(16); c.setCanvasHeight(16);
        c.nativeSetFillStyle(0xff0000ff);
        c.clearRect(0.9, 0, 10.7, 5);
        c.fillRect(0, 0, 8, 8);
        var px = new Uint8Array(16 * 16 * 4);
        c.nativeGetImageData(0, 0, 16, 16, px);
        [px[0], px[3], px[(12 * 16 + 12) * 4 + 3], c instanceof C].join())"),
              "255,255,0,true");
    // A short array is left as it is; a transform with NaN is a rotation by 0.
    EXPECT_EQ(run(R"(
        var small = new Uint8Array(10);
        c.nativeGetImageData(0, 0, 16, 16, small);
        c.rotate(NaN);
        c.nativePutImageData(new Uint8Array(4), 16, 16, 0, 0, 0, 0, 16, 16);
        [small.join(''), C.getTextHeight('x', 'y', 24, true, false)].join())"),
              "0000000000,24");
    EXPECT_NE(run("try { new C(); 'made' } catch (e) { String(e) }").find("function is not a constructor"), std::string::npos);
}

TEST_F(CanvasBindingsTest, WrongCountsAndForeignThisObjectsAreRefusedWithAWarning)
{
    run(R"(
        var c = tolvan_native.CanvasRenderingContext2D.create(false);
        c.nativeDrawImage(null, 1, 2, 3);
        c.nativeSetFillStyle();
        c.nativeDrawImage(null, 1, 2);
        c.fill.call({});)");
    const std::string lines = log.all();
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.nativeDrawImage() : wrong number of arguments"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.nativeSetFillStyle() : wrong number of arguments"),
              std::string::npos);
    EXPECT_NE(lines.find("nativeDrawImage: image is null"), std::string::npos);
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.fill() : Invalid Native Object"), std::string::npos);
}

TEST_F(CanvasBindingsTest, GameLoadFontAnswersJsonForAnyPath)
{
    // Nothing resolves without the game's roots: an empty name, whatever the script names.
    EXPECT_EQ(run("tolvan_native.CanvasRenderingContext2D.gameLoadFont('/usr/share/fonts')"),
              R"({"name":"","path":""})");
    const std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    graphicsEnvironment().resolveFontFile = [&](const std::string& path) {
        return path == "fonts/a\"b.ttf" ? font : std::string();
    };
    EXPECT_EQ(run(R"(JSON.parse(tolvan_native.CanvasRenderingContext2D.gameLoadFont('fonts/a"b.ttf')).name)"),
              "LiberationSans");
    EXPECT_EQ(gameLoadFontJson("fonts/a\"b.ttf"), R"({"name":"LiberationSans","path":")" + font + "\"}");
}

} // namespace
