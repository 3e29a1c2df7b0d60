#pragma once
// The platform's runtime context: the base context plus the screen GL context (made with
// the context, before anything else), the documents-folder debug switch, the network
// manager, the entry-page loader, the media system, the texture residency cache and image
// registry that WebGL finds through the graphics environment, and the GL resources the stop
// releases. Main thread only.

#include "runtime/core/NativeContext.h"

#include <functional>
#include <memory>

namespace tolvan {

class EntryPageLoader;
class GLContext;
class ImageCache;
class NativeRenderService;
class Network;
class TolvanSplash;

class RuntimeContext : public NativeContext {
public:
    RuntimeContext();
    ~RuntimeContext() override;

    void init() override;
    void fitRootView(int32_t width, int32_t height) override;

    GLContext* glContext() const { return glContext_.get(); }
    Network* network() const { return network_.get(); }
    EntryPageLoader* entryPageLoader() const { return entryPageLoader_.get(); }
    ImageCache* imageCache() const { return imageCache_.get(); }
    // The logo splash, from init until the stop; null outside that time.
    TolvanSplash* splash() const { return splash_.get(); }
    void sendFpsLog(int type, const std::string& text) override;
    NativeObject* domParser() override;
    const ScriptBindingTable* scriptBindings() const override;
    std::string resolveScriptPath(const std::string& path) override;

    // The host's root-view fitting (a rotating canvas style asks for it).
    void setFitRootViewHandler(std::function<void(int32_t, int32_t)> handler) { fitRootViewHandler_ = std::move(handler); }

protected:
    std::unique_ptr<RuntimeSystem> createMediaSystem() override;
    std::unique_ptr<RuntimeSystem> createWebSocketSystem() override;
    void createNetworking() override;
    void initNetworking() override;
    void createImageCache() override;
    void createSplash() override;
    void stopSplash() override;
    void resetDrawCallCounts() override;
    void stopNetworking() override;
    void stopGraphics() override;
    void closeStorage() override;

private:
    // Empties the graphics environment, then drops the cache and the registry it named.
    void releaseGraphicsEnvironment();
    // The display list and its renderer go with the context's stop, whatever the options say.
    void stopNativeRender();

    std::unique_ptr<GLContext> glContext_;
    std::unique_ptr<Network> network_;
    std::unique_ptr<EntryPageLoader> entryPageLoader_;
    std::unique_ptr<ImageCache> imageCache_;
    std::unique_ptr<TolvanSplash> splash_;
    std::unique_ptr<NativeRenderService> nativeRender_;
    std::function<void(int32_t, int32_t)> fitRootViewHandler_;
};

} // namespace tolvan
