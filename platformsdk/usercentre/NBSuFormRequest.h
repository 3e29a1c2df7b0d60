#pragma once
// The one request of a user-centre form over the encoded channel: "a" of 1 is success; any
// other answer toasts the service's "b", a transport failure "服务器错误". The form stays
// open on both failures, and its submit hold is let go of so that it may be sent again.

#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/ui/RequestHold.h"

#include <functional>

namespace tolvan {

class NBSuFormRequest {
public:
    static void send(NBEndpoint endpoint, const NBParameters& parameters, const RequestHold& hold,
                     std::function<void()> succeeded);
};

} // namespace tolvan
