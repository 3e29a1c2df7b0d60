/*
 * Posts a form's parameters and sorts the answer into two outcomes: the caller's success callback,
 * or a toast that also lets go of the submit hold. Success leaves the hold taken, so the caller's
 * callback has to end it, as closing the form does.
 */
#include "platformsdk/usercentre/NBSuFormRequest.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBToast.h"

namespace tolvan {

void NBSuFormRequest::send(NBEndpoint endpoint, const NBParameters& parameters, const RequestHold& hold,
                           std::function<void()> succeeded)
{
    // One callable serves both a refusal and a transport failure, so neither path can show its
    // message without releasing the hold.
    auto refused = hold.releasing([](const std::string& message) { NBToast::showMessage(message); });
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(endpoint), parameters,
        [succeeded, refused](const PlistValue& reply) {
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 1) {
                // A caller with nothing to do on success may pass an empty function.
                if (succeeded) {
                    succeeded();
                }
                return;
            }
            refused(NBValue::textValue(NBValue::get(reply, "b")));
        },
        [refused](const NBRequestError&) { refused("服务器错误"); });
}

} // namespace tolvan
