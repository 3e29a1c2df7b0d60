#include "platformsdk/usercentre/NBSuFormRequest.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBToast.h"

namespace tolvan {

void NBSuFormRequest::send(NBEndpoint endpoint, const NBParameters& parameters, std::function<void()> succeeded)
{
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(endpoint), parameters,
        [succeeded](const PlistValue& reply) {
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 1) {
                if (succeeded) {
                    succeeded();
                }
                return;
            }
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
        },
        [](const NBRequestError&) { NBToast::showMessage("服务器错误"); });
}

} // namespace tolvan
