#include "runtime/core/NativeContext.h"

#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/InputSystem.h"
#include "runtime/core/NativeAlertQueue.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/Timers.h"
#include "runtime/core/WebSocketSystem.h"

namespace tolvan {
namespace {

NativeContext* liveContext = nullptr;

} // namespace

NativeContext::NativeContext() { liveContext = this; }

NativeContext::~NativeContext()
{
    if (liveContext == this)
        liveContext = nullptr;
    jsTick_.clear();
    // Whatever stop did not take down goes now, in the order stop would have used.
    if (scriptEngine_) {
        scriptEngine_->destroy();
        scriptEngine_.reset();
    }
    timers_.reset();
    webSocketSystem_.reset();
    inputSystem_.reset();
    mediaSystem_.reset();
    imageSystem_.reset();
    asyncTaskSystem_.reset();
}

NativeContext* NativeContext::current() { return liveContext; }

std::unique_ptr<RuntimeSystem> NativeContext::createWebSocketSystem() { return std::make_unique<WebSocketSystem>(this); }

CoreObject* NativeContext::runtimeObject() const
{
    return scriptEngine_ ? scriptEngine_->runtimeObject() : nullptr;
}

void NativeContext::init()
{
    screenMetrics().reset([this](int32_t width, int32_t height) { fitRootView(width, height); });

    bool sendStarting = false;
    if (RuntimeOptions::getIntOption("runtime.mode", 0) != 0) {
        miniGameMode_ = 1;
        playerState_ = PlayerStarting;
        sendStarting = true;
    }

    asyncTaskSystem_ = std::make_unique<AsyncTaskSystem>(this);
    timers_ = std::make_unique<Timers>();
    imageSystem_ = std::make_unique<ImageSystem>(this);
    mediaSystem_ = createMediaSystem();
    inputSystem_ = std::make_unique<InputSystem>(this);
    createNetworking();
    webSocketSystem_ = createWebSocketSystem();

    asyncTaskSystem_->init();
    // The "starting" event travels through the frame queue, which opens only now:
    // sent any earlier it would be dropped. No script has run yet.
    if (sendStarting)
        sendStateEvent("starting");
    timers_->init();
    imageSystem_->init();
    if (mediaSystem_)
        mediaSystem_->init();
    inputSystem_->init();
    initNetworking();

    createImageCache();
    running_ = true;
    resetDrawCallCounts();

    if (!scriptEngine_)
        scriptEngine_ = std::make_unique<ScriptEngine>(*this);
    scriptEngine_->createGlobalContext();
    performance_.start();
    createSplash();
}

void NativeContext::stop(bool destroyOptions)
{
    playerState_ = PlayerStopped;
    running_ = false;

    stopSplash();
    jsTick_.clear();
    if (scriptEngine_) {
        scriptEngine_->destroy();
        scriptEngine_.reset();
    }
    timers_.reset();
    webSocketSystem_.reset();
    stopNetworking();
    inputSystem_.reset();
    mediaSystem_.reset();
    asyncTaskSystem_.reset();
    stopGraphics();
    disableLogFile();
    dismissAlerts();
    closeStorage();
    imageSystem_.reset();
    if (destroyOptions)
        RuntimeOptions::clear();
}

void NativeContext::setPlayerState(int32_t state, const std::string& json)
{
    playerState_ = state;
    switch (state) {
    case PlayerLoadError: sendLoadErrorEvent(json); break;
    case PlayerStarting: sendStateEvent("starting"); break;
    case PlayerRunning: sendStateEvent("running"); break;
    case PlayerStoppedRunning: sendErrorEvent("stopRunning"); break;
    default: break;
    }
}

void NativeContext::requestReload(const std::string& url)
{
    reloadRequested_ = true;
    if (!url.empty())
        RuntimeOptions::set("Entry", url);
}

void NativeContext::setJsTick(CoreFunction* function) { jsTick_.assign(function); }

bool NativeContext::tickJs()
{
    if (!jsTick_)
        return false;
    if (resizePending_) {
        resizePending_ = false;
        const ScriptValue args[] = {ScriptValue::fromInt(pendingWidth_), ScriptValue::fromInt(pendingHeight_)};
        callJsMethod(runtimeObject(), ResultType::Ignore, "resize", 2, args);
        if (!jsTick_)
            return false;
    }
    // One-shot: the script registers the tick again for the next frame.
    CoreFunction* tick = jsTick_.get();
    NativeObject::retain(tick);
    jsTick_.clear();
    const ScriptValue args[] = {ScriptValue::fromDouble(performance_.now())};
    ScriptValue result = tick->call(ResultType::Bool, nullptr, 1, args);
    NativeObject::release(tick);
    return result.isTrue();
}

void NativeContext::resize(int32_t width, int32_t height)
{
    if (jsTick_ && runtimeObject()) {
        resizePending_ = false;
        const ScriptValue args[] = {ScriptValue::fromInt(width), ScriptValue::fromInt(height)};
        callJsMethod(runtimeObject(), ResultType::Ignore, "resize", 2, args);
        return;
    }
    resizePending_ = true;
    pendingWidth_ = width;
    pendingHeight_ = height;
}

void NativeContext::enableConsole(bool on)
{
    if (scriptEngine_)
        scriptEngine_->enableConsole(on);
}

void NativeContext::registerImage(Image* image, uint32_t id)
{
    if (imageSystem_ && image)
        imageSystem_->registerImage(image, id);
}

void NativeContext::unregisterImage(Image* image, uint32_t id)
{
    if (!imageSystem_ || !image)
        return;
    if (!imageSystem_->unregisterImage(id))
        runtimeLog(LogLevel::Error, "Deleting image FAILED! Image object img is not in the cache. img:%p", (void*)image);
}

bool NativeContext::boolOption(const char* key) const { return RuntimeOptions::getBoolOption(key, false); }

void NativeContext::sendJsErrorEvent(const std::string& text) { tolvan::sendJsErrorEvent(text); }

void NativeContext::callNativeInterface(const std::string& name, const std::string& value)
{
    tolvan::callNativeInterface(name, value);
}

bool NativeContext::runFrameScripts(double timeStep)
{
    if (asyncTaskSystem_)
        asyncTaskSystem_->update(float(timeStep));
    if (!running_)
        return false;
    if (jsTick_) {
        const bool keepRunning = tickJs();
        if (!keepRunning && playerState_ == PlayerRunning)
            setPlayerState(PlayerStoppedRunning);
        if (mediaSystem_)
            mediaSystem_->update(float(timeStep));
    }
    if (timers_)
        timers_->update(float(timeStep));
    return true;
}

} // namespace tolvan
