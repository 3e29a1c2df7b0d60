/*
 * Sends a name and an ID number for real-name verification. Once accepted, it stores the returned
 * status, tells the owner and takes itself down. A refusal releases the submit hold and leaves the
 * form standing, so the player can correct the input.
 */
#include "platformsdk/usercentre/NBSuRzView.h"

#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"

namespace tolvan {

NBSuRzView::NBSuRzView(Page& host) : NBSuFormView(host, "NBSuRzView", "实名认证")
{
    addEntry("请输入真实姓名");
    addEntry("请输入身份证号");
    // The block is looked up at the tap, so the owner may set it after the form is built; until
    // then the button does nothing.
    addButton("防沉迷系统详情", [this] {
        if (goToDetail_) {
            goToDetail_();
        }
    });
    addButton("提交认证", [this] { doCommit(); });
}

void NBSuRzView::doCommit()
{
    std::string name = field(0);
    std::string number = field(1);
    if (!startCommit(NBLoginFormChecks::Form::RealName, {name, number})) {
        return;
    }
    NBAccountRequests::postRealNameToServerWithRealName(
        name, number, guarded([this](const RealNameResult& result) {
            // Stored before the owner's block runs, so that the owner already reads the new status
            // when it refreshes.
            ShareVale::sharedInstance().setIsRz(result.rzStatus);
            if (rzBlock_) {
                rzBlock_();
            }
            // Also releases the submit hold, which the success path does not do by itself. It is
            // called directly and not through the virtual doClose().
            takeDown();
        }),
        // Refused or not sent: the form stays with its input for another try.
        commitHold().releasing(guarded([this](const PlistValue& message) { toast(NBValue::textValue(message)); })));
}

} // namespace tolvan
