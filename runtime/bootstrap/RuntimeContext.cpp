#include "runtime/bootstrap/RuntimeContext.h"

#include "base/FileHelpers.h"
#include "base/FrameTasks.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "platform/AppPaths.h"
#include "runtime/audio/MediaSystem.h"
#include "runtime/bootstrap/RuntimeBindings.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/dom/EntryPageLoader.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/nativerender/NativeRenderService.h"
#include "runtime/graphics/overlay/FpsBoard.h"
#include "runtime/graphics/overlay/TolvanSplash.h"
#include "runtime/graphics/vector/TextCommand.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/NetworkReachability.h"
#include "runtime/io/ScriptFiles.h"
#include "runtime/io/ScriptPathPolicy.h"
#include "runtime/io/fs/PackageFiles.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/indexeddb/IndexedDbFiles.h"
#include "runtime/io/websocket/WebSocketClientSystem.h"

#include <filesystem>

namespace tolvan {

namespace {

// A font file a script names, only from the game's own places (a package entry is copied out
// to disk first); anything else is a font name, which the system's fonts answer.
std::string gameFontFile(const std::string& path)
{
    const ConfinedPath confined = confineScriptPath(path);
    if (!confined.allowed())
        return {};
    if (FileTool::isAbsolutePath(confined.path))
        return confined.path;
    return diskPathForFile(path);
}

} // namespace

RuntimeContext::RuntimeContext() : glContext_(std::make_unique<GLContext>()) {}

RuntimeContext::~RuntimeContext()
{
    stopSplash();
    stopNativeRender();
    releaseGraphicsEnvironment();
    // The screen GL context goes first; the systems that stop left follow in the base.
    glContext_.reset();
    if (entryPageLoader_) {
        entryPageLoader_->stop();
        entryPageLoader_.reset();
    }
    if (network_) {
        network_->stop();
        setScriptNetwork(nullptr);
        network_.reset();
    }
}

void RuntimeContext::init()
{
    const std::string documents = AppPaths::documentsDir();
    std::error_code error;
    if (std::filesystem::exists(documents + "/tolvan_internal", error)) {
        debugMode_ = true;
        FileTool::setWorkDirectory(documents + "/games");
        runtimeLog(LogLevel::Warning, "debug mode : true");
    }
    // Before any script: scripts may make display-list nodes before they call nrInit.
    stopNativeRender();
    if (glContext_ && glContext_->valid())
        nativeRender_ = std::make_unique<NativeRenderService>(*glContext_);
    scriptEngine_ = std::make_unique<ScriptEngine>(*this);
    NativeContext::init();
}

void RuntimeContext::stopNativeRender() { nativeRender_.reset(); }

const ScriptBindingTable* RuntimeContext::scriptBindings() const { return &runtimeScriptBindings(); }

std::string RuntimeContext::resolveScriptPath(const std::string& path) { return resolveScriptUrl(path); }

void RuntimeContext::fitRootView(int32_t width, int32_t height)
{
    if (fitRootViewHandler_)
        fitRootViewHandler_(width, height);
}

NativeObject* RuntimeContext::domParser()
{
    return entryPageLoader_ ? entryPageLoader_->scriptObject() : nullptr;
}

std::unique_ptr<RuntimeSystem> RuntimeContext::createMediaSystem() { return std::make_unique<MediaSystem>(this); }

std::unique_ptr<RuntimeSystem> RuntimeContext::createWebSocketSystem()
{
    return std::make_unique<WebSocketClientSystem>(this);
}

void RuntimeContext::createNetworking()
{
    NetworkConfig config;
    config.defaultTimeoutMs = uint32_t(RuntimeOptions::getIntOption("defaultTimeout", 0));
    config.preloadPath = RuntimeOptions::findOptionValue("preloadPath").value_or("");
    config.miniGameMode = isMiniGame();
    // Caps on response bodies: a small compressed answer may inflate to gigabytes.
    config.transfer.maxMemoryBodyBytes = RuntimeOptions::getIntOption("maxResponseSize", config.transfer.maxMemoryBodyBytes);
    config.transfer.maxDownloadBytes = RuntimeOptions::getIntOption("maxDownloadSize", config.transfer.maxDownloadBytes);
    const std::string library = AppPaths::libraryDir();
    if (!library.empty() && library.front() == '/')
        config.transfer.cookieFile = Network::cookieFileIn(library);
    config.postToMain = [](std::function<void()> task) { postFrameTask(std::move(task)); };
    config.screenLog = [](const std::string& text, int type) { FpsBoard::sendFpsLog(text, type); };
    network_ = std::make_unique<Network>(std::move(config));
    setScriptNetwork(network_.get());
    if (!isMiniGame())
        entryPageLoader_ = std::make_unique<EntryPageLoader>(*this, *network_);
}

void RuntimeContext::initNetworking()
{
    if (network_)
        network_->init();
}

void RuntimeContext::createImageCache()
{
    imageCache_ = std::make_unique<ImageCache>();
    GraphicsEnvironment& environment = graphicsEnvironment();
    environment = {};
    environment.screen = glContext_ && glContext_->valid() ? glContext_.get() : nullptr;
    environment.miniGame = isMiniGame();
    environment.imageCache = imageCache_.get();
    environment.resolveFontFile = gameFontFile;
    environment.saveImageToPhotosAlbum = [](const std::string&, const uint8_t* bytes, size_t length) {
        tolvan::saveImageToPhotosAlbum(bytes, length);
    };
}

void RuntimeContext::releaseGraphicsEnvironment()
{
    // Graphics code must find nothing of this context once its cache and registry are gone.
    GraphicsEnvironment& environment = graphicsEnvironment();
    if (environment.imageCache == imageCache_.get() || environment.screen == glContext_.get())
        environment = {};
    imageCache_.reset();
}

void RuntimeContext::createSplash() { splash_ = std::make_unique<TolvanSplash>(); }

void RuntimeContext::stopSplash()
{
    if (!splash_)
        return;
    // Its GL objects are names of the screen context.
    if (glContext_ && glContext_->valid())
        glContext_->makeContextCurrent();
    splash_->release();
    splash_.reset();
}

void RuntimeContext::sendFpsLog(int type, const std::string& text) { FpsBoard::sendFpsLog(text, type); }

void RuntimeContext::resetDrawCallCounts() { tolvan::resetDrawCallCounts(); }

void RuntimeContext::stopNetworking()
{
    if (network_) {
        network_->stop();
        setScriptNetwork(nullptr);
        network_.reset();
    }
    NetworkReachability::stopPlayerListener();
    if (entryPageLoader_) {
        entryPageLoader_->stop();
        entryPageLoader_.reset();
    }
}

void RuntimeContext::stopGraphics()
{
    stopNativeRender();
    // Faces, custom fonts and the shared text texture go with the player; the screen context
    // is current for the texture.
    if (glContext_ && glContext_->valid()) {
        glContext_->makeContextCurrent();
        releaseTextResources();
    }
    releaseSharedOffscreenContext();
    releaseGraphicsEnvironment();
}

void RuntimeContext::closeStorage()
{
    closeAllDatabases();
    closeLocalStorage();
}

} // namespace tolvan
