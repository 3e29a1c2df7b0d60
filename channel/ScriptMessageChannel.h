#pragma once
// The runtime's external-interface channel as the channel bridge needs it: named handlers
// that the game's scripts call with a text, and texts sent to the handlers the scripts
// registered. The runtime facade implements it.

#include <functional>
#include <string>

namespace tolvan {

class ScriptMessageChannel {
public:
    using Handler = std::function<void(const std::string& value)>;

    virtual ~ScriptMessageChannel() = default;
    // `handler` runs on the main thread with the value of each message sent under `name`.
    virtual void setExternalInterface(const std::string& name, Handler handler) = 0;
    // Hands `value` to the scripts' handler registered under `name`.
    virtual void callExternalInterface(const std::string& name, const std::string& value) = 0;
};

} // namespace tolvan
