#include "runtime/bootstrap/TolvanNativeIOS.h"

#include "base/RuntimeLog.h"

#include <cinttypes>

namespace tolvan {

TolvanNativeIOS::TolvanNativeIOS() = default;

iOSNativePlayer* TolvanNativeIOS::player() const
{
    // A destroyed runtime stays destroyed: making a fresh, unstarted player here would
    // hand later calls a runtime nobody starts or stops.
    return destroyed_ ? nullptr : &iOSNativePlayer::getInstance();
}

EAGLView* TolvanNativeIOS::createEAGLView()
{
    iOSNativePlayer* target = player();
    return target ? target->createEAGLView(config_.useCutout) : nullptr;
}

bool TolvanNativeIOS::initWithViewController(void* rootView, ViewBounds bounds)
{
    rootView_ = rootView;
    hasViewController_ = true;
    if (iOSNativePlayer* target = player()) {
        target->initWithViewController(rootView, bounds);
        runtimeVersion_ = target->getRuntimeVersion();
    }
    return true;
}

void TolvanNativeIOS::setOption(const std::string& value, const std::string& key) { options_[key] = value; }

std::map<std::string, std::string> TolvanNativeIOS::startOptions(const std::string& entryUrl) const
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

void TolvanNativeIOS::startGame(const std::string& entryUrl)
{
    iOSNativePlayer* target = player();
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

void TolvanNativeIOS::pause()
{
    if (gameStarted_)
        if (iOSNativePlayer* target = player())
            target->pause();
}

void TolvanNativeIOS::resume()
{
    if (gameStarted_)
        if (iOSNativePlayer* target = player())
            target->resume();
}

void TolvanNativeIOS::setExternalInterface(const std::string& name, Handler callback)
{
    iOSNativePlayer* target = player();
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

void TolvanNativeIOS::callExternalInterface(const std::string& name, const std::string& value)
{
    if (!gameStarted_)
        return;
    if (iOSNativePlayer* target = player())
        target->callTolvanInterface(name, value);
}

void TolvanNativeIOS::setupExternalInterfaceCounter()
{
    iOSNativePlayer* target = player();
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

std::string TolvanNativeIOS::getExternalInterfaceInfoString() const
{
    std::string text = std::to_string(externalInterfaces_.size());
    for (const auto& [name, count] : externalInterfaces_)
        text += "|" + name + "|" + std::to_string(count);
    return text;
}

void TolvanNativeIOS::setFPSBoardEnable(bool enable)
{
    if (iOSNativePlayer* target = player())
        target->setFPSBoardEnable(enable);
}

std::string TolvanNativeIOS::getNetworkState() const
{
    if (!hasViewController_)
        return {};
    iOSNativePlayer* target = player();
    return target ? target->getNetworkStatus() : std::string();
}

void TolvanNativeIOS::setNetworkStatusChangeCallback(std::function<void(const std::string&)> callback)
{
    if (!hasViewController_)
        return;
    iOSNativePlayer* target = player();
    if (!target)
        return;
    networkStateCallback_ = std::move(callback);
    target->setNetworkStatusChangeCallback([this](long) {
        if (networkStateCallback_)
            networkStateCallback_(getNetworkState());
    });
}

void TolvanNativeIOS::destroy()
{
    if (destroyed_)
        return;
    if (iOSNativePlayer::hasInstance())
        iOSNativePlayer::getInstance().destroy();
    destroyed_ = true;
}

} // namespace tolvan
