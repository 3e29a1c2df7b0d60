#pragma once
// The one class through which a host embeds the runtime: it collects the start-up settings,
// turns them into runtime options, starts and stops the player, registers native
// external-interface handlers, sends values to the game's scripts and reports the network
// state. After `destroy` every call is dropped. Main thread only.

#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/TolvanNativeConfig.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvan {

class GameView;

class RuntimeFacade {
public:
    using Handler = std::function<void(const std::string&)>;

    RuntimeFacade();

    // Starts the script engine's process-wide state ahead of the first game; main thread, any
    // time before startGame (the host overlaps it with its own start-up).
    static void prepareScriptEngine();

    GameView* createGameView();
    // `rootView` is the host's root widget; null for a headless host. Answers true.
    bool initWithViewController(void* rootView, ViewBounds bounds);
    void* getRootViewController() const { return rootView_; }
    const std::string& getRuntimeVersion() const { return runtimeVersion_; }
    void setOption(const std::string& key, const std::string& value);
    void startGame(const std::string& entryUrl);
    void pause();
    void resume();
    void setExternalInterface(const std::string& name, Handler callback);
    void callExternalInterface(const std::string& name, const std::string& value);
    void setupExternalInterfaceCounter();
    std::string getExternalInterfaceInfoString() const;
    void setFPSBoardEnable(bool enable);
    std::string getNetworkState() const;
    void setNetworkStatusChangeCallback(std::function<void(const std::string&)> callback);
    void destroy();

    TolvanNativeConfig& config() { return config_; }
    bool gameStarted() const { return gameStarted_; }
    bool destroyed() const { return destroyed_; }
    // The options startGame hands the player (tests).
    std::map<std::string, std::string> startOptions(const std::string& entryUrl) const;

private:
    Player* player() const;

    void* rootView_ = nullptr;
    bool hasViewController_ = false;
    // Registered names with their call counts, in registration order.
    std::vector<std::pair<std::string, int>> externalInterfaces_;
    bool gameStarted_ = false;
    bool destroyed_ = false;
    TolvanNativeConfig config_;
    std::string runtimeVersion_;
    std::map<std::string, std::string> options_;
    std::function<void(const std::string&)> networkStateCallback_;
};

} // namespace tolvan
