// WebGL on a platform that cannot make GL contexts: every context answers as a lost WebGL
// context, whatever the script calls, and nothing crashes.

#include "platform/GLPlatform.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tolvan;

namespace {

class RefusingGLPlatform : public GLPlatform {
public:
    std::unique_ptr<PlatformGLContext> createContext(PlatformGLContext*) override { return nullptr; }
    ContextHandle currentContext() override { return nullptr; }
    void makeCurrent(const ContextHandle&) override {}
    bool isHeadless() const override { return true; }
};

class LostContextTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        bindings.registrations = webGLScriptRegistrations();
        host.bindings = &bindings;
        ScriptTest::SetUp();
        GLPlatform::install(std::make_unique<RefusingGLPlatform>());
        graphicsEnvironment() = {};
    }
    ScriptBindingTable bindings;

    void TearDown() override
    {
        // Contexts the scripts made go with the engine, while the screen they knew still exists.
        stopEngine();
        graphicsEnvironment() = {};
        invalidScreen.reset();
        releaseSharedOffscreenContext();
        GLPlatform::uninstall();
    }

    std::unique_ptr<GLContext> invalidScreen;
};

TEST_F(LostContextTest, EveryCallAnswersAsALostContext)
{
    // The runtime leaves a screen it could not make out of the environment; a screen handed
    // over all the same is refused as well.
    invalidScreen = std::make_unique<GLContext>();
    ASSERT_FALSE(invalidScreen->valid());
    struct {
        const char* name;
        GLContext* screen;
        const char* create;
    } cases[] = {
        {"no screen, screen canvas", nullptr, "create(true)"},
        {"no screen, offscreen canvas", nullptr, "create(false)"},
        {"invalid screen, screen canvas", invalidScreen.get(), "create(true)"},
        {"invalid screen, offscreen canvas", invalidScreen.get(), "create(false)"},
    };
    for (const auto& c : cases) {
        graphicsEnvironment().screen = c.screen;
        run(std::string("var gl = tolvan_native.WebGLRenderingContext.") + c.create + ";");
        run(R"(
            gl.setCanvasWidth(16); gl.setCanvasHeight(16);
            var t = gl.createTexture(); gl.bindTexture(0x0DE1, t);
            gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, new Uint8Array(4));
            gl.clearColor(1, 0, 0, 1); gl.clear(0x4000); gl.drawArrays(4, 0, 3);
            var pixel = new Uint8Array([7, 7, 7, 7]); gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, pixel);
            gl.copyTexImage2DToCurrentTexture(0x0DE1, 0, 0x1908);
            gl.drawToDrawingBuffer(); gl.setCanvasWidth(32);
        )");
        // The calls that only forward to GL, one of each kind: none reaches GL (there is none to
        // reach), none raises an error of its own, and none converts its arguments.
        run(R"(
            var converted = false;
            var probe = {valueOf: function () { converted = true; return 1; }};
            var forwarded = [gl.enable(0x8C89), gl.blendEquationSeparate(probe, 0x8007), gl.depthMask(probe),
                             gl.uniform4f(probe, 1, 2, 3, 4), gl.vertexAttrib1f(0, probe), gl.finish(),
                             gl.isEnabled(probe), gl.checkFramebufferStatus(probe)];
        )");
        EXPECT_EQ(runString("JSON.stringify([converted, forwarded])"),
                  "[false,[null,null,null,null,null,null,false,0]]")
            << c.name;
        EXPECT_EQ(runString("JSON.stringify([gl.isContextLost(), gl.getError(), gl.getError(), t,"
                            " gl.getParameter(0x0D33), gl.getAttribLocation(null, 'a'),"
                            " gl.getExtension('OES_texture_float'), gl.getSupportedExtensions(),"
                            " gl.getShaderInfoLog(null), gl.isEnabled(0x0BE2), gl.checkFramebufferStatus(0x8D40),"
                            " Array.from(pixel)])"),
                  "[true,37442,0,null,null,-1,null,null,\"\",false,0,[7,7,7,7]]")
            << c.name;
        EXPECT_EQ(invalidScreen->owner, nullptr) << c.name;
        run("gl = null;");
        engine->collectGarbageNow();
    }
    EXPECT_NE(log.all().find("create GL context failed"), std::string::npos);
    EXPECT_EQ(currentGLContext(), nullptr);
}

} // namespace
