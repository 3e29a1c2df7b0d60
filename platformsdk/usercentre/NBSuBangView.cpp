#include "platformsdk/usercentre/NBSuBangView.h"

#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/usercentre/NBSuFormRequest.h"

namespace tolvan {

NBSuBangView::NBSuBangView(Page& host) : NBSuFormView(host, "NBSuBangView", "绑定手机号")
{
    addEntry("请输入手机号");
    addEntry("请输入验证码");
    addCodeButton([this] { doSendCode(); });
    addButton("确定", [this] { doCommit(); });
}

std::string NBSuBangView::maskedNumber(const std::string& number)
{
    // Phone numbers are ASCII digits; counted in bytes like the service's own mask.
    std::string head = number.substr(0, 3);
    std::string tail = number.size() > 7 ? number.substr(7) : std::string();
    return head + "****" + tail;
}

void NBSuBangView::doSendCode()
{
    // The number goes unchecked: the service judges it.
    requestCode(field(0), "", "4");
}

void NBSuBangView::doCommit()
{
    std::string number = field(0);
    std::string code = field(1);
    if (!startCommit(NBLoginFormChecks::Form::BindPhone, {number, code})) {
        return;
    }
    endEditing();
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("username", share.userName());
    p.set("tel", number);
    p.set("newcode", code);
    p.set("cpsId", share.chanelid());
    p.set("appid", share.appID());
    NBSuFormRequest::send(NBEndpoint::BindPhone, p, commitHold(), guarded([this, number] {
        std::string masked = maskedNumber(number);
        if (backBlock_) {
            backBlock_(masked);
        }
        doClose();
    }));
}

} // namespace tolvan
