#pragma once
// The one live runtime context: it owns the systems the frame loop updates, the script
// engine with the script tick and the runtime object, the player state and the frame
// counters. Native code reaches it through `current()`, set by construction and cleared by
// destruction. This platform-neutral base builds what the core owns; the platform context
// derived from it adds the screen GL context, networking, the entry-page loader and the
// media system through the hooks below. Main thread only.

#include "base/FpsCounter.h"
#include "base/Performance.h"
#include "runtime/core/CoreFunction.h"
#include "runtime/core/CoreObject.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/ScriptEngineHost.h"
#include "runtime/core/ScriptRef.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class AsyncTaskSystem;
class ImageSystem;
class InputSystem;
class ScriptEngine;
class Timers;
class Image;

enum PlayerState : int32_t {
    PlayerConstructed = 0,
    PlayerLoadError = 1,
    PlayerStarting = 2,
    PlayerRunning = 3,
    PlayerStoppedRunning = 4,
    PlayerStopped = 5,
};

class NativeContext : public ScriptEngineHost {
public:
    NativeContext();
    ~NativeContext() override;
    NativeContext(const NativeContext&) = delete;
    NativeContext& operator=(const NativeContext&) = delete;

    // The live context, or null.
    static NativeContext* current();

    // Builds and initialises the systems, the script world and the performance clock.
    virtual void init();
    // Stops every system and the script engine; `destroyOptions` also clears the options.
    virtual void stop(bool destroyOptions);
    virtual void fitRootView(int32_t width, int32_t height) {}

    // Stores the state and sends its event: "starting"/"running" to "@onState",
    // "stopRunning" or the load-error text to "@onError".
    void setPlayerState(int32_t state, const std::string& json = {});
    int32_t playerState() const { return playerState_; }

    // A non-empty URL becomes the option "Entry"; the display link reloads at its next tick.
    void requestReload(const std::string& url);
    bool reloadRequested() const { return reloadRequested_; }

    // The one-shot script tick of the next frame.
    void setJsTick(CoreFunction* function);
    bool hasJsTick() const { return bool(jsTick_); }
    // Calls and clears the tick with the performance time; false without a tick.
    bool tickJs();
    // The script hook "resize". While no tick is pending the newest size waits for the next
    // tick, so a resize between ticks is never lost.
    void resize(int32_t width, int32_t height);
    void enableConsole(bool on);

    void registerImage(Image* image, uint32_t id);
    void unregisterImage(Image* image, uint32_t id);

    // ScriptEngineHost.
    bool boolOption(const char* key) const override;
    bool isMiniGame() const override { return miniGameMode_ != 0; }
    void setNativeRender(bool on) override { nativeRenderOption_ = on; }
    void sendJsErrorEvent(const std::string& text) override;
    void callNativeInterface(const std::string& name, const std::string& value) override;
    // Through the resource resolver of the scripts' network: a page-relative name or a URL
    // becomes its downloaded file; empty when it resolves to nothing.

    ScriptEngine* scriptEngine() const { return scriptEngine_.get(); }
    CoreObject* runtimeObject() const;
    AsyncTaskSystem* asyncTaskSystem() const { return asyncTaskSystem_.get(); }
    ImageSystem* imageSystem() const { return imageSystem_.get(); }
    InputSystem* inputSystem() const { return inputSystem_.get(); }
    RuntimeSystem* mediaSystem() const { return mediaSystem_.get(); }
    Timers* timers() const { return timers_.get(); }

    int32_t miniGameMode() const { return miniGameMode_; }
    bool running() const { return running_; }
    void setRunning(bool running) { running_ = running; }
    bool nativeRender() const { return nativeRender_; }
    void setNativeRenderInUse(bool on) { nativeRender_ = on; }
    bool debugMode() const { return debugMode_; }
    double frameDelta() const { return frameDelta_; }
    void setFrameDelta(double delta) { frameDelta_ = delta; }
    FpsCounter& nativeFps() { return nativeFps_; }
    FpsCounter& jsFps() { return jsFps_; }
    Performance& performance() { return performance_; }
    // The low-memory state of the last frame; the texture residency cache reads it.
    bool lowMemory() const { return lowMemory_; }
    void setLowMemory(bool low) { lowMemory_ = low; }

    // Runs the frame queue, ticks the script and the media, and runs the timers:
    // steps 4 to 7 of a frame. Answers false when the runtime stopped meanwhile.
    bool runFrameScripts(double timeStep);

protected:
    // The platform's part of start-up and stop, called at their place in the sequence.
    virtual std::unique_ptr<RuntimeSystem> createMediaSystem() { return nullptr; }
    // The sockets' system; the core's own has no sockets.
    virtual std::unique_ptr<RuntimeSystem> createWebSocketSystem();
    virtual void createNetworking() {}
    virtual void initNetworking() {}
    virtual void createImageCache() {}
    virtual void resetDrawCallCounts() {}
    virtual void createSplash() {}
    virtual void stopSplash() {}
    virtual void stopNetworking() {}
    virtual void stopGraphics() {}
    virtual void closeStorage() {}
    virtual void releaseNetworking() {}

    std::unique_ptr<ScriptEngine> scriptEngine_;
    int32_t miniGameMode_ = 0;
    bool debugMode_ = false;

private:
    std::unique_ptr<AsyncTaskSystem> asyncTaskSystem_;
    std::unique_ptr<Timers> timers_;
    std::unique_ptr<ImageSystem> imageSystem_;
    std::unique_ptr<RuntimeSystem> mediaSystem_;
    std::unique_ptr<InputSystem> inputSystem_;
    std::unique_ptr<RuntimeSystem> webSocketSystem_;
    ScriptRef<CoreFunction> jsTick_;

    bool running_ = false;
    bool reloadRequested_ = false;
    double frameDelta_ = 0;
    FpsCounter nativeFps_;
    FpsCounter jsFps_;
    Performance performance_;
    bool nativeRender_ = false;
    bool nativeRenderOption_ = false;
    bool lowMemory_ = false;
    int32_t playerState_ = PlayerConstructed;
    bool resizePending_ = false;
    int32_t pendingWidth_ = 0;
    int32_t pendingHeight_ = 0;
};

} // namespace tolvan
