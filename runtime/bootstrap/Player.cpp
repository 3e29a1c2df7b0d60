/*
 * Holds the process's one player and takes a game from start to teardown. start() prepares the
 * work directory, initialises the context and launches the game; update() then runs one frame at a
 * time, and reload() replaces the context and starts again. In a frame, runContextFrame() runs the
 * scripts and draws the overlays, and update() presents the result only if it changed.
 * clearScreenBuffer_ carries the need for a clear from a presented frame to the next, and
 * overlayDrawn_ tells update() that something other than the game drew. Work on the context is
 * done inside an entry of contextScope_.
 */
#include "runtime/bootstrap/Player.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "platform/AppPaths.h"
#include "platform/ApplicationState.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/InputBox.h"
#include "runtime/bootstrap/LaunchGame.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/TextInputFunctions.h"
#include "runtime/core/InputSystem.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/TouchEvents.h"
#include "runtime/graphics/gl/ClearToDefaults.h"
#include "runtime/graphics/gl/FramebufferScope.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/overlay/FpsBoard.h"
#include "runtime/graphics/overlay/TolvanSplash.h"
#include "runtime/video/VideoLayer.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/NetworkReachability.h"
#include "runtime/io/ScriptFiles.h"
#include "runtime/io/fs/FileSystemRoots.h"

#include <epoxy/gl.h>

#include <filesystem>

namespace tolvan {
namespace {

std::unique_ptr<Player>& instanceSlot()
{
    static std::unique_ptr<Player> instance;
    return instance;
}

// The work directories under the Library, by mode.
constexpr const char* kBrowserGameFolder = "games";
constexpr const char* kMiniGameFolder = "minigame";

// Folders of the work directory that clearing the game cache keeps: the scripts'
// databases (their saves) and the logs.
bool keptByCacheClean(const std::string& name) { return name == "databases" || name == "log"; }

} // namespace

Player& Player::getInstance()
{
    // After destroy() has emptied the slot, the next call builds a new player. Code that only
    // wants to know whether one exists must ask hasInstance().
    if (!instanceSlot())
        instanceSlot().reset(new Player());
    return *instanceSlot();
}

bool Player::hasInstance() { return instanceSlot() != nullptr; }

Player::Player()
{
    // The first function leaves the context scope and the second takes it again. Both capture this
    // player, so the destructor withdraws them before anything else.
    setExternalInterfaceScope([this] { contextScope_.exit(); }, [this] { contextScope_.enter(); });
    const GLContextScope::Entry inside(contextScope_);
    createContext();
}

Player::~Player()
{
    setExternalInterfaceScope(nullptr, nullptr);
    if (context_) {
        const GLContextScope::Entry inside(contextScope_);
        context_->stop(false);
        context_.reset();
    }
}

void Player::createContext() { context_ = std::make_unique<RuntimeContext>(); }

GameView* Player::createGameView(bool useNotch)
{
    gameView_ = GameView::create(useNotch, *this);
    // The touch bridge and the frame clock are attached only to a view that was really created.
    // Without one, null is returned and the size getters go on using the headless values.
    if (gameView_) {
        gameView_->setTouchBridge(std::make_unique<TouchEvents>());
        DirectorCaller::sharedDirectorCaller().setFrameClockView(&gameView_->presenter());
    }
    return gameView_.get();
}

void Player::initWithViewController(void* rootView, ViewBounds bounds)
{
    bounds_ = bounds;
    rootView_ = rootView;
    InputBox::initWithRootView(rootView);
    // Touches still held from before the app was inactive are cancelled when it becomes active
    // again.
    becameActiveObserver_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidBecomeActiveNotification, [this](const Notification&) { cancelAllTouches(); });
    NetworkReachability::startPlayerListener();
    listensToNetwork_ = true;
    memoryUsageInfo_ = std::make_unique<MemoryUsageInfo>();
    clearScreenBuffer_ = true;
}

void Player::cancelAllTouches()
{
    const GLContextScope::Entry inside(contextScope_);
    InputSystem* input = context_ ? context_->inputSystem() : nullptr;
    if (TouchTracker* tracker = input ? input->touchTracker() : nullptr)
        tracker->cancelAll();
}

void Player::setHeadlessViewSize(int32_t width, int32_t height, float scale)
{
    headlessWidth_ = width;
    headlessHeight_ = height;
    // A scale of zero or less becomes 1, because start() multiplies the view size by it to get the
    // framebuffer size.
    headlessScale_ = scale > 0 ? scale : 1;
}

int32_t Player::viewWidthPoints() const
{
    return gameView_ ? gameView_->presenter().widthPoints() : headlessWidth_;
}

int32_t Player::viewHeightPoints() const
{
    return gameView_ ? gameView_->presenter().heightPoints() : headlessHeight_;
}

float Player::getContentScaleFactor() const
{
    return gameView_ ? float(gameView_->presenter().scaleFactor()) : headlessScale_;
}

const char* Player::getRuntimeVersion() const { return kRuntimeVersion; }

void Player::addOptions(const std::map<std::string, std::string>& options)
{
    for (const auto& [key, value] : options)
        RuntimeOptions::set(key, value);
}

void Player::cleanGameCache()
{
    const std::string library = AppPaths::libraryDir();
    // An empty or relative base would name the current directory or one below it.
    if (library.empty() || library.front() != '/') {
        runtimeLog(LogLevel::Error, "cleanGameCache: refusing the base \"%s\"", library.c_str());
        return;
    }
    std::error_code error;
    const std::filesystem::path games = std::filesystem::path(library) / kBrowserGameFolder;
    // The error code form does not throw: if the folder is missing, the loop simply has no rounds.
    for (auto it = std::filesystem::directory_iterator(games, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        if (keptByCacheClean(it->path().filename().string()))
            continue;
        // This has a code of its own, because the loop ends on `error`: one entry that cannot be
        // removed must not keep the rest from being cleared.
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
    // The game's cookies go with its cache, as a cleared web view forgets its session.
    removeFile(Network::cookieFileIn(library));
}

void Player::prepareWorkDirectory(const std::string& libraryDir)
{
    FileTool::closePackages();
    FileTool::reset();
    FileTool::setPackageKey(RuntimeOptions::findOptionValue("encKey").value_or(""));
    // Any mode other than 0 is a mini-game. Its scripts see the whole work directory, so it
    // gets a folder of its own: the Library also holds Preferences/ (stored sessions, every
    // origin's local storage) and the browser games' caches.
    const bool miniGame = RuntimeOptions::getIntOption("runtime.mode", 0) != 0;
    // The base may end in a slash or not: "/data/Library" and "/data/Library/" both give
    // "/data/Library/games" for a browser game.
    std::string path = libraryDir;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += miniGame ? kMiniGameFolder : kBrowserGameFolder;
    FileTool::createDirectory(path);
    FileTool::setWorkDirectory(path);
    if (miniGame) {
        loadMiniGamePackage();
        initFileSystemRoots();
    } else {
        // The roots are process-wide, so those of an earlier mini-game are dropped before a
        // browser game runs.
        FileSystemRoots::clear();
    }
}

void Player::layoutScreen(int32_t width, int32_t height)
{
    GLContext* gl = context_ ? context_->glContext() : nullptr;
    if (!gl || !gl->valid())
        return;
    gl->makeContextCurrent();
    gl->layoutFramebuffer(width, height);
    // Before start() has set this flag a layout only sizes the framebuffer, since start() sets the
    // metrics and the observed size itself.
    if (observingFrame_)
        viewFrameChanged();
}

void Player::viewFrameChanged()
{
    const int32_t width = viewWidthPoints();
    const int32_t height = viewHeightPoints();
    // Only a real change reaches the context. If start() recorded 800 by 600 points, the layout at
    // its end finds the same numbers and causes no resize.
    if (width == observedWidth_ && height == observedHeight_)
        return;
    observedWidth_ = width;
    observedHeight_ = height;
    screenMetrics().setWindowSize(width, height);
    if (context_)
        context_->resize(width, height);
}

void Player::start()
{
    if (!context_)
        return;
    {
        const GLContextScope::Entry inside(contextScope_);
        prepareWorkDirectory(AppPaths::libraryDir());
        context_->init();

        // The metrics are set before launchGame(), so the scripts it evaluates already find the
        // real size and pixel ratio.
        const float scale = getContentScaleFactor();
        screenMetrics().setDevicePixelRatio(scale);
        screenMetrics().setWindowSize(viewWidthPoints(), viewHeightPoints());
        observedWidth_ = viewWidthPoints();
        observedHeight_ = viewHeightPoints();
        // Without a view nobody else lays out the framebuffer, so it is sized here, in pixels: 400
        // by 300 points at scale 2 give 800 by 600.
        if (!gameView_)
            layoutScreen(int32_t(viewWidthPoints() * scale), int32_t(viewHeightPoints() * scale));

        const bool nativeRender = nativeRenderSwitch();
        launchGame(*context_);
        if (context_) {
            context_->setNativeRenderInUse(nativeRender);
            // Both counters begin after the launch, so the time it took does not count as a frame.
            context_->nativeFps().reset();
            context_->jsFps().reset();
        }
        observingFrame_ = true;
        // With the option, the game's transparent pixels show what lies under the view.
        if (gameView_)
            gameView_->presenter().setTransparent(RuntimeOptions::getIntOption("transparent", 0) == 1);
        started_ = true;
        applyFPSBoard();
    }
    if (gameView_)
        gameView_->layoutSubviews();
}

void Player::setFPSBoardEnable(bool enable)
{
    fpsBoardEnabled_ = enable;
    // Before the start the wish is only stored, and start() applies it.
    if (!started_)
        return;
    const GLContextScope::Entry inside(contextScope_);
    applyFPSBoard();
}

void Player::applyFPSBoard()
{
    GLContext* gl = context_ ? context_->glContext() : nullptr;
    if (fpsBoardEnabled_) {
        // A board that already exists is kept, so the start() inside a reload does not build a
        // second one.
        if (!FpsBoard::instance())
            FpsBoard::initWithEnabled(true, float(viewWidthPoints()), float(viewHeightPoints()), getContentScaleFactor());
        return;
    }
    if (!FpsBoard::instance())
        return;
    // Its textures are names of the screen context.
    if (gl && gl->valid())
        gl->makeContextCurrent();
    FpsBoard::destroy();
}

void Player::startMainLoop() { DirectorCaller::sharedDirectorCaller().startMainLoop(); }

void Player::stopMainLoop() { DirectorCaller::sharedDirectorCaller().stopMainLoop(); }

void Player::update()
{
    const GLContextScope::Entry inside(contextScope_);
    // While paused or stopped the whole frame is skipped, the low-memory check included.
    if (!context_ || !context_->running()) {
        return;
    }
    if (gameView_)
        gameView_->update();
    GLContext* gl = context_->glContext();
    const bool hasGL = gl && gl->valid();
    if (hasGL) {
        gl->makeContextCurrent();
        // A buffer that holds nothing needs no clear (a page that draws nothing costs nothing).
        if (clearScreenBuffer_ && gl->hasContent()) {
            // The bind is left out when the state cache already shows the default framebuffer as
            // bound.
            if (gl->stateCache().framebuffer != gl->getDefaultFramebuffer())
                gl::bindFramebuffer(GL_FRAMEBUFFER, gl->getDefaultFramebuffer());
            // A presented drawing buffer starts the next frame at its default values, depth
            // and stencil too (depth 1.0, so depth tests pass as on a new buffer); the script's
            // clear values, masks and scissor are its own state and are put back.
            clearToDefaults(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            gl->markCleared();
        }
        clearScreenBuffer_ = false;
        // A page with a tick begins the frame unmarked and must draw again to be shown. Without a
        // tick, the mark of drawing done outside frames is kept, so that drawing is still
        // presented below.
        if (context_->hasJsTick()) {
            { FramebufferScope restore(gl); }
            gl->drawn = false;
        }
    }
    context_->nativeFps().tick();
    const double timeStep = context_->nativeFps().lastInterval();
    context_->setFrameDelta(timeStep);

    const bool present = runContextFrame(timeStep);
    if (present && context_ && hasGL) {
        if (overlayDrawn_)
            gl->markOverlayDrawn();
        // Counts each frame that runContextFrame() lets through, even one that is not presented
        // because nothing changed.
        context_->jsFps().tick();
        // The view keeps showing the last frame: a frame like it is not copied nor shown again.
        if (gl->frameChanged()) {
            // Only a presented buffer is cleared by the next update(). After a frame that was not
            // presented, the buffer keeps its drawing.
            clearScreenBuffer_ = true;
            gl->makeContextCurrent();
            gl->present();
        }
        // What was drawn is shown now. A page that registers no tick (it drew once and waits)
        // would otherwise keep the mark, and every later frame would present the cleared
        // screen over its drawing.
        gl->drawn = false;
        advanceHoldFrame();
    }
    if (memoryUsageInfo_) {
        // Asked once per frame, because the call uses up a pending warning. The answer is passed
        // on whether true or false, so the context and the image cache also learn when the low
        // state is over.
        const bool low = memoryUsageInfo_->lowMemory();
        if (low)
            runtimeLog(LogLevel::Warning, "getMemoryWarning");
        if (context_) {
            context_->setLowMemory(low);
            if (ImageCache* cache = context_->imageCache())
                cache->setLowMemory(low);
        }
    }
}

// Runs one frame of the game and tells update() whether it may be presented. The scripts come
// first, then the movie, splash and panel are drawn over their result. The early ways out return
// true, which leaves the decision to the frameChanged() check in update().
bool Player::runContextFrame(double timeStep)
{
    RuntimeContext& context = *context_;
    overlayDrawn_ = false;
    FrameFigures figures;
    // Outside debug mode -1 stands in for the native rate, while the game's rate is passed in both
    // modes. These figures are gathered before this frame's scripts run, so they describe earlier
    // frames.
    figures.nativeFps = context.debugMode() ? context.nativeFps().roundedFps() : -1;
    figures.gameFps = context.jsFps().roundedFps();
    figures.drawCalls = lastFrameDrawCalls();
    figures.elapsed = timeStep;
    FpsBoard::update(figures);
    if (ScriptEngine* engine = context.scriptEngine())
        engine->onFrame();
    // A context that is about to be reloaded does not run its frame scripts again.
    if (context.running() && context.reloadRequested())
        return true;
    if (!context.runFrameScripts(timeStep))
        return true;
    GLContext* gl = context.glContext();
    if (!gl || !gl->valid())
        return true;
    gl->presentFrame();
    VideoLayer::update();
    const bool splashOwnsScreen = drawOverlays(timeStep);
    // The first frame with something drawn moves the game from starting to running. The splash was
    // already drawn for this frame, so its fade shows from the next one on.
    if (context.playerState() == PlayerStarting && gl->drawn) {
        context.setPlayerState(PlayerRunning);
        if (TolvanSplash* splash = context.splash())
            splash->startFadeOut();
    }
    // A frame the game left alone is not shown with only the overlays on it, except while
    // the splash covers the whole screen.
    if (gl->owner && context.playerState() == PlayerRunning && !splashOwnsScreen)
        return gl->drawn;
    return true;
}

// Draws from bottom to top and returns true if a movie or a screen-clearing splash was drawn,
// which lets the frame be shown even if the game drew nothing. The panel sets overlayDrawn_ but
// does not count as owning the screen.
bool Player::drawOverlays(double timeStep)
{
    GLContext* gl = context_->glContext();
    bool ownsScreen = false;
    // Movies play full screen over the game, under the splash and the panel: a moving
    // picture is shown even in frames the game left alone.
    if (VideoLayer::draw(*gl)) {
        overlayDrawn_ = true;
        ownsScreen = true;
    }
    if (TolvanSplash* splash = context_->splash()) {
        // Read before drawSplash() moves the splash on by the time step, so the answer belongs to
        // the frame being drawn.
        const bool clears = splash->clearsScreen();
        if (splash->drawSplash(*gl, float(timeStep))) {
            overlayDrawn_ = true;
            ownsScreen = ownsScreen || clears;
        }
    }
    if (FpsBoard::draw(*gl))
        overlayDrawn_ = true;
    return ownsScreen;
}

void Player::pause()
{
    const GLContextScope::Entry inside(contextScope_);
    if (context_) {
        // Stops the frames first: update() returns early until resume() sets this again. The
        // script hears "onPause" after network and media were told to pause.
        context_->setRunning(false);
        if (Network* network = context_->network())
            network->pause();
        if (RuntimeSystem* media = context_->mediaSystem())
            media->pause();
        callJsMethod(context_->runtimeObject(), ResultType::Ignore, "onPause", 0, nullptr);
        if (TolvanSplash* splash = context_->splash())
            splash->pause();
        // Frames stop here: what the game stored must not wait for the next one.
        flushLocalStorage();
    }
}

void Player::resume()
{
    const GLContextScope::Entry inside(contextScope_);
    // A stopped context stays stopped; resuming does not set it running again.
    if (context_ && context_->playerState() != PlayerStopped) {
        context_->setRunning(true);
        // The reverse of pause(): the script hears "onResume" before network and media go on.
        callJsMethod(context_->runtimeObject(), ResultType::Ignore, "onResume", 0, nullptr);
        if (Network* network = context_->network())
            network->resume();
        if (RuntimeSystem* media = context_->mediaSystem())
            media->resume();
        if (TolvanSplash* splash = context_->splash())
            splash->resume();
        // Without the reset the first frame would take the whole pause as its time step.
        context_->nativeFps().reset();
        context_->jsFps().reset();
    }
}

void Player::stop(bool destroy)
{
    const GLContextScope::Entry inside(contextScope_);
    // The scripts hear the end of editing while they still run.
    InputBox::exitEditing();
    clearGameTextInputCallback();
    if (context_)
        context_->stop(destroy);
}

void Player::exitTextEditing() { InputBox::exitEditing(); }

void Player::reload()
{
    stop(false);
    stopMainLoop();
    {
        const GLContextScope::Entry inside(contextScope_);
        if (context_ && context_->glContext() && context_->glContext()->valid()) {
            context_->glContext()->makeContextCurrent();
            context_->glContext()->present();
        }
        // Destroyed explicitly first, because the assignment in createContext() would otherwise
        // build the new context while the old one still exists.
        context_.reset();
        createContext();
    }
    // The new context's first frame is to begin with a clear, whatever the last frame of the old
    // one left in this flag.
    clearScreenBuffer_ = true;
    if (gameView_) {
        gameView_->layoutSubviews();
    }
    // Goes through the full start, which reads the options again, so values set through
    // addOptions() since the last start take effect.
    start();
    startMainLoop();
}

void Player::destroy()
{
    // The host's handlers go first, so that scripts still running during the stop no longer reach
    // them.
    clearRuntimeInterfaces();
    if (context_) {
        // A layout that arrives during the teardown must not resize the context.
        observingFrame_ = false;
        stop(true);
        stopMainLoop();
        {
            const GLContextScope::Entry inside(contextScope_);
            if (context_->glContext() && context_->glContext()->valid()) {
                context_->glContext()->makeContextCurrent();
                context_->glContext()->present();
            }
            if (gameView_)
                gameView_->destroy();
            // The board and the video layer are released while the context still exists and its
            // scope is held, because the board's textures belong to the screen context.
            FpsBoard::destroy();
            VideoLayer::release();
            context_.reset();
        }
        listensToNetwork_ = false;
        NetworkReachability::stopPlayerListener();
    }
    // Covers a player without a context, for which the block above was skipped.
    FpsBoard::destroy();
    InputBox::destroy();
    DirectorCaller::destroy();
    // The last step: it deletes this player.
    instanceSlot().reset();
}

std::string Player::getNetworkStatus() const
{
    // The status is empty before initWithViewController() and after the listener has been stopped.
    return listensToNetwork_ ? NetworkReachability::playerStatus() : std::string();
}

void Player::setNetworkStatusChangeCallback(std::function<void(long)> callback)
{
    // A callback given before initWithViewController() is dropped and not kept for later, so it
    // has to be set after that call.
    if (listensToNetwork_)
        NetworkReachability::setPlayerCallback(std::move(callback));
}

void Player::setRuntimeInterface(const std::string& name, ExternalInterfaceHandler handler)
{
    // The namespace is spelled out to reach the free function; the bare name would find this
    // method and call it again without end.
    tolvan::setRuntimeInterface(name, std::move(handler));
}

void Player::callRuntimeInterface(const std::string& name, const std::string& value)
{
    callNativeInterface(name, value);
}

void Player::callTolvanInterface(const std::string& name, const std::string& value)
{
    const GLContextScope::Entry inside(contextScope_);
    callJsInterface(name, value, context_.get());
}

void Player::setLogLevel(int level) { tolvan::setLogLevel(level); }

float playerContentScaleFactor()
{
    // Asks hasInstance() first, because getInstance() would create a player, and with it a
    // context, just to read the scale.
    return Player::hasInstance() ? Player::getInstance().getContentScaleFactor() : 1.0f;
}

} // namespace tolvan
