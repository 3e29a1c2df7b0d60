/*
 * Forwards both message channel calls unchanged to the runtime facade, which is held by reference
 * and so must outlive this object.
 */
#include "channel/launcher/ChannelLauncher.h"

#include "runtime/bootstrap/RuntimeFacade.h"

namespace tolvan {

void ChannelLauncher::setExternalInterface(const std::string& name, Handler handler)
{
    native_.setExternalInterface(name, std::move(handler));
}

void ChannelLauncher::callExternalInterface(const std::string& name, const std::string& value)
{
    native_.callExternalInterface(name, value);
}

} // namespace tolvan
