#pragma once
// The runtime facade as the channel bridge sees it: the bridge's named handlers and its
// callJS replies go through the facade's external interface.

#include "channel/ScriptMessageChannel.h"

namespace tolvan {

class RuntimeFacade;

class ChannelLauncher : public ScriptMessageChannel {
public:
    explicit ChannelLauncher(RuntimeFacade& native) : native_(native) {}

    void setExternalInterface(const std::string& name, Handler handler) override;
    void callExternalInterface(const std::string& name, const std::string& value) override;

private:
    RuntimeFacade& native_;
};

} // namespace tolvan
