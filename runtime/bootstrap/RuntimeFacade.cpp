#include "runtime/bootstrap/RuntimeFacade.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScriptEngine.h"

#include <cinttypes>

namespace tolvan {

RuntimeFacade::RuntimeFacade() = default;

void RuntimeFacade::prepareScriptEngine() { ScriptEngine::prepareProcess(); }

Player* RuntimeFacade::player() const
{
    // A destroyed runtime stays destroyed: making a fresh, unstarted player here would
    // hand later calls a runtime nobody starts or stops.
    return destroyed_ ? nullptr : &Player::getInstance();
}

GameView* RuntimeFacade::createGameView()
{
    Player* target = player();
    return target ? target->createGameView(config_.useCutout) : nullptr;
}

bool RuntimeFacade::initWithViewController(void* rootView, ViewBounds bounds)
{
    rootView_ = rootView;
    hasViewController_ = true;
    if (Player* target = player()) {
        target->initWithViewController(rootView, bounds);
        runtimeVersion_ = target->getRuntimeVersion();
    }
    return true;
}

void RuntimeFacade::setOption(const std::string& key, const std::string& value) { options_[key] = value; }

std::map<std::string, std::string> RuntimeFacade::startOptions(const std::string& entryUrl) const
{
    std::map<std::string, std::string> options = options_;
    options["Entry"] = entryUrl;
    options["tolvan.fpsLogTime"] = std::to_string(config_.fpsLogTime);
    options["nativeRender"] = config_.disableNativeRender ? "NO" : "YES";
    options["nativeGLBatch"] = config_.enableGLBatch ? "YES" : "NO";
    options["loadingTimeout"] = std::to_string(config_.loadingTimeout * 1000);
    options["preloadPath"] = config_.preloadPath;
    options["transparent"] = config_.transparentGameView ? "1" : "0";
    return options;
}

void RuntimeFacade::startGame(const std::string& entryUrl)
{
    Player* target = player();
    if (!target)
        return;
    setupExternalInterfaceCounter();
    target->addOptions(startOptions(entryUrl));
    if (config_.clearCache)
        target->cleanGameCache();
    target->start();
    target->setFPSBoardEnable(config_.showFPS);
    target->startMainLoop();
    gameStarted_ = true;
}

void RuntimeFacade::pause()
{
    if (gameStarted_)
        if (Player* target = player())
            target->pause();
}

void RuntimeFacade::resume()
{
    if (gameStarted_)
        if (Player* target = player())
            target->resume();
}

void RuntimeFacade::setExternalInterface(const std::string& name, Handler callback)
{
    Player* target = player();
    if (!target)
        return;
    if (name.find('|') != std::string::npos) {
        systemLogLine(currentThreadNumber(), "INFO", ("Warning: function name (" + name + ") have illegal character").c_str());
        return;
    }
    bool known = false;
    for (const auto& entry : externalInterfaces_)
        known = known || entry.first == name;
    if (known)
        systemLogLine(currentThreadNumber(), "INFO", ("Warning: " + name + " already exists.").c_str());
    else
        externalInterfaces_.emplace_back(name, 0);
    target->setRuntimeInterface(name, std::move(callback));
}

void RuntimeFacade::callExternalInterface(const std::string& name, const std::string& value)
{
    if (!gameStarted_)
        return;
    if (Player* target = player())
        target->callTolvanInterface(name, value);
}

void RuntimeFacade::setupExternalInterfaceCounter()
{
    Player* target = player();
    if (!target)
        return;
    target->setRuntimeInterface("@interfaceCounter", [this](const std::string& name) {
        if (name.find('|') != std::string::npos || name.find('@') != std::string::npos)
            return;
        for (auto& entry : externalInterfaces_) {
            if (entry.first == name)
                ++entry.second;
        }
    });
}

std::string RuntimeFacade::getExternalInterfaceInfoString() const
{
    std::string text = std::to_string(externalInterfaces_.size());
    for (const auto& [name, count] : externalInterfaces_)
        text += "|" + name + "|" + std::to_string(count);
    return text;
}

void RuntimeFacade::setFPSBoardEnable(bool enable)
{
    if (Player* target = player())
        target->setFPSBoardEnable(enable);
}

std::string RuntimeFacade::getNetworkState() const
{
    if (!hasViewController_)
        return {};
    Player* target = player();
    return target ? target->getNetworkStatus() : std::string();
}

void RuntimeFacade::setNetworkStatusChangeCallback(std::function<void(const std::string&)> callback)
{
    if (!hasViewController_)
        return;
    Player* target = player();
    if (!target)
        return;
    networkStateCallback_ = std::move(callback);
    target->setNetworkStatusChangeCallback([this](long) {
        if (networkStateCallback_)
            networkStateCallback_(getNetworkState());
    });
}

void RuntimeFacade::destroy()
{
    if (destroyed_)
        return;
    if (Player::hasInstance())
        Player::getInstance().destroy();
    destroyed_ = true;
}

} // namespace tolvan
