#include "platformsdk/ui/VURorInitUtil.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBUpdateView.h"

namespace tolvan {

VURorInitUtil& VURorInitUtil::sharedInstance()
{
    static VURorInitUtil instance;
    return instance;
}

void VURorInitUtil::initDidFinishLaunchingWithOptions()
{
    // The HTTP cache of the web pages and images is the process's own (set up by the app).
    NBPayRequests::doGetSdkInfo(
        [](const PlistValue& data) {
            VURorInitUtil& self = sharedInstance();
            self.updateUrl_ = NBValue::textValue(NBValue::get(data, "url"));
            if (self.isUpdateRequired())
                self.showAlterView();
        },
        [](const PlistValue& message) {
            runtimeLog(LogLevel::Warning, "errorStr = %s", NBValue::textValue(message).c_str());
        });
}

bool VURorInitUtil::isUpdateRequired() const { return NBText::isURL(updateUrl_); }

void VURorInitUtil::showAlterView()
{
    if (LayerHost* host = LayerHost::current())
        NBUpdateView::show(*host, updateUrl_);
}

} // namespace tolvan
