/*
 * Sets up and takes down what each glbatch test runs in. SetUp goes from the GL screen to the
 * script engine and then to the native objects, since each stage builds on the one before, and
 * TearDown undoes it in roughly the reverse order. In between, tests drive the batch through run,
 * which evaluates script, or runWords, which passes command words straight to the runner. They
 * check results with screenPixel and newLogLines, the latter moving a shared mark through the
 * captured log.
 */
#include "runtime/graphics/glbatch/tests/support/BatchTesting.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/canvas2d/CanvasBindings.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/glbatch/BatchRunner.h"
#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/glbatch/GLBatchBindings.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include <epoxy/gl.h>

namespace tolvan::test {

void BatchTest::SetUp()
{
    HeadlessGLTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // code below would run with no GL.
    if (testing::Test::HasFatalFailure())
        return;
    ScreenMetrics& metrics = screenMetrics();
    metrics.setWindowSize(kSize, kSize);
    metrics.setDevicePixelRatio(1.0f);
    metrics.setCanvasWidth(kSize);
    metrics.setCanvasHeight(kSize);
    screen = std::make_unique<GLContext>();
    ASSERT_TRUE(screen->valid());
    screen->makeContextCurrent();
    screen->layoutFramebuffer(kSize, kSize);
    graphicsEnvironment() = {};
    graphicsEnvironment().screen = screen.get();

    for (auto rows : {canvasScriptRegistrations(), webGLScriptRegistrations(), glBatchScriptRegistrations()})
        registrations.insert(registrations.end(), rows.begin(), rows.end());
    // The engine is built from host, so the table has to be complete and attached before that.
    bindings.registrations = registrations;
    host.bindings = &bindings;
    engine = std::make_unique<ScriptEngine>(host);
    engine->createGlobalContext();
    context = engine->globalContext();

    batch = GLBatch::create();
    webgl = WebGLRenderingContext::create(true);
    canvas = CanvasContext2D::create(false);
    canvas->setCanvasWidth(kSize);
    canvas->setCanvasHeight(kSize);
    webglId = uint32_t(batch->registerContext(webgl, nullptr));
    canvasId = uint32_t(batch->registerContext(nullptr, canvas));
    // The unknown-command line is a DEBUG line.
    setLogLevel(int(LogLevel::Debug));
    // Moves the mark past whatever setup logged, so a test's first call returns only its own
    // lines.
    newLogLines();
}

void BatchTest::TearDown()
{
    setLogLevel(int(LogLevel::Warning));
    NativeObject::unref(canvas);
    NativeObject::unref(webgl);
    NativeObject::unref(batch);
    // The engine is still null when SetUp returned early.
    if (engine)
        engine->destroy();
    engine.reset();
    graphicsEnvironment() = {};
    screen.reset();
    HeadlessGLTest::TearDown();
}

JSValueRef BatchTest::run(const std::string& source)
{
    JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
    JSStringRelease(script);
    // A script exception fails the test but does not stop it; the caller then gets undefined
    // instead of a null result.
    EXPECT_EQ(exception, nullptr) << source << ": " << jsValueToStdString(context, exception);
    return exception ? JSValueMakeUndefined(context) : result;
}

void BatchTest::runWords(const Words& words, int64_t count)
{
    runBatchCommands(*batch, words.words, count < 0 ? int64_t(words.words.size()) : count);
}

Rgba BatchTest::screenPixel(int x, int y)
{
    screen->makeContextCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
    Rgba pixel = readPixel(x, y);
    // The calls here go directly to GL, so the binding is put back to what the state cache
    // records; otherwise later cached binds would work from a wrong assumption.
    glBindFramebuffer(GL_FRAMEBUFFER, screen->stateCache().framebuffer);
    return pixel;
}

std::vector<std::string> BatchTest::newLogLines()
{
    std::vector<std::string> lines = log.lines();
    // With 3 lines seen and 5 in the log, the last 2 are returned. The min keeps the start within
    // range if the log has become shorter than the mark.
    std::vector<std::string> fresh(lines.begin() + std::ptrdiff_t(std::min(seenLines, lines.size())), lines.end());
    seenLines = lines.size();
    return fresh;
}

} // namespace tolvan::test
