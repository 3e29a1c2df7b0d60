#pragma once
// The process-wide player: it owns the runtime context, the game view and the context scope
// that keeps the runtime's GL context apart from the host's; it starts, pauses, resumes,
// stops, reloads and destroys the runtime and runs one frame per display refresh.
// Headless runs have no view: they give the view's size instead. Main thread only.

#include "platform/NotificationCenter.h"
#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/bootstrap/GameView.h"
#include "runtime/bootstrap/MemoryUsageInfo.h"
#include "runtime/core/ExternalInterface.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tolvan {

class RuntimeContext;

struct ViewBounds {
    double x = 0, y = 0, width = 0, height = 0;
};

class Player : public GameViewHost {
public:
    static Player& getInstance();
    static bool hasInstance();
    // Does nothing: the player goes only through destroy().
    static void destroyInstance() {}

    ~Player() override;

    // The game view (windowed runs); null when its surface cannot be set up.
    GameView* createGameView(bool useNotch);
    GameView* gameView() const { return gameView_.get(); }
    // `rootView` is the host's root widget (the window's overlay), or null when headless.
    void initWithViewController(void* rootView, ViewBounds bounds);
    // Headless runs: the view's size in points and its scale factor.
    void setHeadlessViewSize(int32_t width, int32_t height, float scale = 1);

    void addOptions(const std::map<std::string, std::string>& options);
    // Empties <Library>/games, keeping the script databases and logs.
    void cleanGameCache();
    void start();
    // Makes or removes the developer panel; before the start it waits for the view's size.
    void setFPSBoardEnable(bool enable);
    bool fpsBoardEnabled() const { return fpsBoardEnabled_; }
    void startMainLoop();
    void stopMainLoop();
    void update();
    void render() {}
    void pause();
    void resume();
    void stop(bool destroy);
    void reload();
    void destroy();

    RuntimeContext* getContext() const { return context_.get(); }
    float getContentScaleFactor() const;
    const char* getRuntimeVersion() const;
    std::string getNetworkStatus() const;
    void setNetworkStatusChangeCallback(std::function<void(long)> callback);

    // The external interface (native handlers and sends to the scripts).
    void setRuntimeInterface(const std::string& name, ExternalInterfaceHandler handler);
    void callRuntimeInterface(const std::string& name, const std::string& value);
    void callTolvanInterface(const std::string& name, const std::string& value);
    void setLogLevel(int level);

    GLContextScope& contextScope() override { return contextScope_; }
    void layoutScreen(int32_t width, int32_t height) override;
    void exitTextEditing() override;

    void* rootView() const { return rootView_; }
    ViewBounds bounds() const { return bounds_; }
    bool started() const { return started_; }
    MemoryUsageInfo* memoryUsageInfo() const { return memoryUsageInfo_.get(); }
    // The view's size in points.
    int32_t viewWidthPoints() const;
    int32_t viewHeightPoints() const;

private:
    Player();
    void createContext();
    bool runContextFrame(double timeStep);
    void prepareWorkDirectory(const std::string& libraryDir);
    void viewFrameChanged();
    // Touches that were down when the application stopped being active never end: they are
    // cancelled when it becomes active again.
    void cancelAllTouches();
    // Puts the developer panel in step with the setting (inside the context scope).
    void applyFPSBoard();
    // The splash and the panel over the frame; true when the splash owns the whole screen.
    bool drawOverlays(double timeStep);

    GLContextScope contextScope_;
    std::unique_ptr<RuntimeContext> context_;
    std::unique_ptr<GameView> gameView_;
    std::unique_ptr<MemoryUsageInfo> memoryUsageInfo_;
    NotificationCenter::Observer becameActiveObserver_;
    bool clearScreenBuffer_ = false;
    // Whether this player started the network listener (it answers no status before).
    bool listensToNetwork_ = false;
    void* rootView_ = nullptr;
    ViewBounds bounds_;
    bool fpsBoardEnabled_ = false;
    // The splash or the panel drew in this frame.
    bool overlayDrawn_ = false;
    bool observingFrame_ = false;
    bool started_ = false;
    int32_t headlessWidth_ = 0;
    int32_t headlessHeight_ = 0;
    float headlessScale_ = 1;
    int32_t observedWidth_ = -1;
    int32_t observedHeight_ = -1;
};

// The player's content scale factor, for native code without the player at hand.
float playerContentScaleFactor();

} // namespace tolvan
