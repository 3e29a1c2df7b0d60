/*
 * Ties the lifetime of a launcher over the runtime facade to that of the message bridge which
 * replies through it. An incoming message is logged, handled by the bridge and then acknowledged
 * through the launcher, in that order.
 */
#include "channel/launcher/ChannelBridgeHost.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelMessageBridge.h"
#include "channel/launcher/ChannelLauncher.h"
#include "runtime/bootstrap/RuntimeFacade.h"

namespace tolvan {

ChannelBridgeHost::ChannelBridgeHost(RuntimeFacade& native, void* rootView, AnalyticsRecorder* analytics)
    : launcher_(std::make_unique<ChannelLauncher>(native))
    , bridge_(std::make_unique<ChannelMessageBridge>(rootView, *launcher_, analytics))
    , self_(std::make_shared<ChannelBridgeHost*>(this))
{
}

ChannelBridgeHost::~ChannelBridgeHost()
{
    // The bridge replies through the launcher: it goes first.
    bridge_.reset();
}

std::string ChannelBridgeHost::launcherLogLine(const std::string& text) { return ChannelMessageBridge::launcherLogLine(text); }

void ChannelBridgeHost::handleCallNative(const std::string& text)
{
    channelLog("%s", launcherLogLine(text).c_str());
    bridge_->handleMsg(text);
    launcher_->callExternalInterface("callJS", "message from native");
}

void ChannelBridgeHost::registerCallNative()
{
    // The handler holds a weak pointer because the facade may keep it longer than this host lives;
    // a lock that fails drops the message.
    std::weak_ptr<ChannelBridgeHost*> weak = self_;
    launcher_->setExternalInterface("callNative", [weak](const std::string& text) {
        if (auto self = weak.lock())
            (*self)->handleCallNative(text);
    });
}

} // namespace tolvan
