#pragma once
// A real JavaScriptCore context with the canvas classes on tolvan_native, over headless GL with
// a screen context, for tests that drive canvases from scripts.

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

    LogCapture log;
    RecordingHost host;
    ScriptBindingTable bindings;
    std::unique_ptr<GLContext> screen;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
};

} // namespace tolvan::test
