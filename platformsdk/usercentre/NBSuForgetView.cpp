/*
 * Collects a phone number, a new password and an SMS code, and posts them in one reset request.
 * The inherited form base supplies the fields, the code request and the submit hold. Fields are
 * read by position, so the order in which the constructor adds them is the contract the other
 * methods rely on: 0 is the phone, 1 the password, 2 the code.
 */
#include "platformsdk/usercentre/NBSuForgetView.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBPasswordEye.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>

namespace tolvan {

NBSuForgetView::NBSuForgetView(Page& host) : NBSuFormView(host, "NBSuForgetView", "重置密码")
{
    addEntry("请输入手机号");
    pwdF_ = &addEntry("请输入新密码", true);
    NBPasswordEye::attach(*pwdF_);
    addEntry("请输入验证码");
    addCodeButton([this] { doSendCode(); });
    addButton("确定", [this] { doCommit(); });
}

void NBSuForgetView::showPwdOrHide()
{
    NBPasswordEye::toggle(*pwdF_);
}

bool NBSuForgetView::isPasswordShown() const
{
    // Read from the entry itself, so there is no second flag that could drift from what the player
    // sees.
    return pwdF_->get_visibility();
}

void NBSuForgetView::doSendCode()
{
    // The number comes from the first field and the account name stays empty.
    requestCode(field(0), "", "5");
}

void NBSuForgetView::doCommit()
{
    // The check takes the fields in form order, while the parameters below pair "yzm" with field 2
    // and "password" with field 1. Moving an entry in the constructor means changing both places.
    if (!startCommit(NBLoginFormChecks::Form::Reset, {field(0), field(1), field(2)})) {
        return;
    }
    NBParameters p;
    p.set("phone", field(0));
    p.set("yzm", field(2));
    p.set("password", field(1));
    // Reset, the form goes half a second later; refused, it stays for another try.
    auto refused = commitHold().releasing([] {});
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::ForgetPassword), p, guarded([this, refused](const PlistValue& reply) {
            toast(NBValue::textValue(NBValue::get(reply, "b")));
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 1) {
                // The submit hold stays taken through this delay, so a second tap on the button
                // sends nothing; closing lets go of it. The timer is guarded separately because
                // the form may be destroyed within the half second.
                Glib::signal_timeout().connect_once(guarded([this] { doClose(); }), kCloseDelayMs);
            } else {
                refused();
            }
        }),
        commitHold().releasing(guarded([this](const NBRequestError&) { toast("服务器错误"); })));
}

} // namespace tolvan
