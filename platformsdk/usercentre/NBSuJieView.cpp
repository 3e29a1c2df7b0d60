/*
 * Unbinds the account's phone with a single SMS code field. The code request names the account in
 * place of a phone number, and the submit goes through the shared form request, which handles
 * refusals and transport failures. Only success reaches this form's own callback.
 */
#include "platformsdk/usercentre/NBSuJieView.h"

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/usercentre/NBSuFormRequest.h"

namespace tolvan {

NBSuJieView::NBSuJieView(Page& host) : NBSuFormView(host, "NBSuJieView", "解绑手机号")
{
    addEntry("请输入验证码");
    addCodeButton([this] { doGetCode(); });
    addButton("确定", [this] { doCommit(); });
}

void NBSuJieView::doGetCode()
{
    // The service sends the code to the phone bound to the account.
    requestCode("", ShareVale::sharedInstance().userName().value_or(""), "7");
}

void NBSuJieView::doCommit()
{
    std::string code = field(0);
    if (!startCommit(NBLoginFormChecks::Form::UnbindPhone, {code})) {
        return;
    }
    endEditing();
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("code", code);
    p.set("username", share.userName());
    p.set("cpsId", share.chanelid());
    p.set("appid", share.appID());
    // The owner's block runs before the form empties its field and leaves the cover. Closing is
    // also what lets go of the submit hold after a success, since the shared request releases it
    // on failure only.
    NBSuFormRequest::send(NBEndpoint::UnbindPhone, p, commitHold(), guarded([this] {
        if (backBlock_) {
            backBlock_();
        }
        doClose();
    }));
}

} // namespace tolvan
