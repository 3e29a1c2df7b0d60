#include "runtime/bootstrap/tests/support/PlayerTesting.h"

#include "base/RuntimeOptions.h"
#include "platform/GLPlatform.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContext.h"

#include <JavaScriptCore/JavaScript.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tolvan::test {
namespace {

JSValueRef testSetTick(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef args[], JSValueRef*)
{
    NativeContext* context = NativeContext::current();
    if (!context || count < 1)
        return JSValueMakeUndefined(ctx);
    CoreFunction* function = toCoreFunction(ctx, args[0]);
    context->setJsTick(function);
    NativeObject::unref(function);
    return JSValueMakeUndefined(ctx);
}

JSValueRef testClear(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef args[], JSValueRef*)
{
    auto* context = static_cast<RuntimeContext*>(NativeContext::current());
    float c[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < count; ++i)
        c[i] = float(JSValueToNumber(ctx, args[i], nullptr));
    GLContext* gl = context->glContext();
    gl->makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, gl->getDefaultFramebuffer());
    gl::clearColor(c[0], c[1], c[2], c[3]);
    gl::clear(GL_COLOR_BUFFER_BIT);
    gl->drawn = true;
    return JSValueMakeUndefined(ctx);
}

void installFunction(JSGlobalContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, jsName, callback);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), jsName, function, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(jsName);
}

} // namespace

void PlayerTest::SetUp()
{
    home = std::make_unique<TempHome>();
    auto platform = GLPlatform::createHeadless();
    ASSERT_NE(platform, nullptr) << "no EGL surfaceless platform";
    GLPlatform::install(std::move(platform));
    RuntimeOptions::clear();
    DirectorCaller::sharedDirectorCaller().setManualStepping(true);
    for (const char* name : {"@onState", "@onError", "@onJSError"})
        setRuntimeInterface(name, [this, name](const std::string& value) { events.emplace_back(name, value); });
}

void PlayerTest::TearDown()
{
    if (Player::hasInstance())
        Player::getInstance().destroy();
    clearRuntimeInterfaces();
    RuntimeOptions::clear();
    GLPlatform::uninstall();
    home.reset();
}

void PlayerTest::startPlayer(const std::map<std::string, std::string>& options)
{
    Player& p = player();
    p.setHeadlessViewSize(64, 48);
    p.initWithViewController(nullptr, {0, 0, 64, 48});
    p.addOptions(options);
    p.start();
    installTestFunctions();
}

Player& PlayerTest::player() { return Player::getInstance(); }

RuntimeContext& PlayerTest::context() { return *player().getContext(); }

void PlayerTest::installTestFunctions()
{
    ScriptEngine* engine = context().scriptEngine();
    if (!engine)
        return;
    JSGlobalContextRef global = engine->globalContext();
    installFunction(global, "testSetTick", testSetTick);
    installFunction(global, "testClear", testClear);
    // The mini-game layer hides tolvan_native from the game at launch; test scripts still
    // reach the native services through it.
    JSStringRef name = JSStringCreateWithUTF8CString("tolvan_native");
    JSObjectRef globalObject = JSContextGetGlobalObject(global);
    if (context().runtimeObject() && !JSObjectHasProperty(global, globalObject, name))
        JSObjectSetProperty(global, globalObject, name, context().runtimeObject()->jsObject, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
}

std::string PlayerTest::evaluate(const std::string& script)
{
    ScriptEngine* engine = context().scriptEngine();
    ScriptValue result = engine->evaluate(script.c_str(), "test.js");
    if (!result.raw())
        return "undefined";
    return jsValueToStdString(engine->globalContext(), result.raw());
}

void PlayerTest::frame() { DirectorCaller::sharedDirectorCaller().doCaller(); }

bool PlayerTest::runFramesUntil(const std::string& condition, int maxFrames)
{
    for (int i = 0; i < maxFrames; ++i) {
        frame();
        if (evaluate(condition) == "true")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

Rgba PlayerTest::screenPixel(int x, int y)
{
    GLContext* gl = context().glContext();
    const GLContextScope::Entry inside(player().contextScope());
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    Rgba pixel{};
    if (gl->readDisplayedFrame(pixels, width, height) && x >= 0 && y >= 0 && x < width && y < height)
        std::copy_n(pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4, pixel.data());
    return pixel;
}

} // namespace tolvan::test
