#pragma once
// A real JavaScriptCore context with the canvas classes on tolvan_native, over headless GL with
// a screen context, for tests that drive canvases from scripts.

#include "base/FileHelpers.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/canvas2d/CanvasBindings.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvan::test {

class CanvasScriptTest : public HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->makeContextCurrent();
        screen->layoutFramebuffer(64, 64);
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
        releaseSharedOffscreenContext();
        graphicsEnvironment() = {};
        screen.reset();
        HeadlessGLTest::TearDown();
    }

    // The result as text, or "threw: " and the exception's text.
    std::string run(const std::string& source)
    {
        JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
        JSValueRef exception = nullptr;
        JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
        JSStringRelease(script);
        return exception ? "threw: " + jsValueToStdString(context, exception) : jsValueToStdString(context, result);
    }

    // The bootstrap's canvas modules under a small CommonJS loader, and makeCanvas(width,
    // height): an offscreen canvas as a page makes one. The batched GL path stays off.
    void loadCanvasGlue()
    {
        load(R"(
            var factories = {}, loaded = {};
            function require(name) {
                if (!loaded[name]) {
                    loaded[name] = {exports: {}};
                    factories[name](loaded[name], loaded[name].exports, require);
                }
                return loaded[name].exports;
            }
            function makeCanvas(width, height) {
                var context = tolvan_native.CanvasRenderingContext2D.create(false);
                context.setCanvasWidth(width);
                context.setCanvasHeight(height);
                return {width: width, height: height, $context2d: context,
                        getContext: function () { return context; }};
            }
            factories['shared/glBatch'] = function () {};)");
        for (const char* name : {"native", "global", "color", "canvas2d"}) {
            const std::string source =
                readText(std::string(TOLVAN_SOURCE_DIR) + "/runtime/bootstrap/shared/" + name + ".js");
            load("factories['shared/" + std::string(name) + "'] = function (module, exports, require) {\n" + source +
                 "\n};");
        }
        load("require('shared/canvas2d');");
    }

    // Runs a script that must not throw; answers its result as text.
    std::string load(const std::string& source)
    {
        std::string result = run(source);
        EXPECT_NE(result.rfind("threw: ", 0), 0u) << result;
        return result;
    }

    static std::string readText(const std::string& path)
    {
        ByteBuffer bytes = readFileBytes(path);
        EXPECT_FALSE(bytes.empty()) << path;
        return std::string(bytes.view());
    }

    LogCapture log;
    RecordingHost host;
    ScriptBindingTable bindings;
    std::unique_ptr<GLContext> screen;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
};

} // namespace tolvan::test
