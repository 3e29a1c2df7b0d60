/*
 * Builds the parameter lists for the welfare and coupon requests from the shared session store and
 * sends them with one common handling of replies. A page takes a list from one of the builders and
 * hands it to send with a path, a channel and a weak handle to its own life. The builders keep no
 * state: each call reads the session again, so a retry carries the values of that moment. The
 * reply comes back through send, which sorts it into success, refusal or failure and drops it once
 * the page is gone.
 */
#include "platformsdk/welfare/NBWelfareRequests.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBToast.h"

namespace tolvan {

namespace {

ShareVale& share()
{
    return ShareVale::sharedInstance();
}

// "username", "gid", "cpsId", "appid": the opening of most requests here.
NBParameters userAndGame()
{
    // Parameters keep the order in which they are set, so a caller's own additions follow these
    // four: activities() gives username, gid, cpsId, appid, type.
    NBParameters parameters;
    parameters.set("username", share().userName());
    parameters.set("gid", share().gameID());
    parameters.set("cpsId", share().chanelid());
    parameters.set("appid", share().appID());
    return parameters;
}

} // namespace

NBParameters NBWelfareRequests::welfare()
{
    return userAndGame();
}

NBParameters NBWelfareRequests::activities()
{
    NBParameters parameters = userAndGame();
    parameters.set("type", "ios");
    return parameters;
}

NBParameters NBWelfareRequests::servers()
{
    NBParameters parameters;
    parameters.set("gid", share().gameID());
    return parameters;
}

NBParameters NBWelfareRequests::gifts(int category)
{
    NBParameters parameters;
    parameters.set("appid", share().appID());
    parameters.set("gid", share().gameID());
    parameters.set("username", share().userName());
    parameters.set("xiaohao_id", share().xiaohao_id());
    parameters.set("lx", PlistValue(int64_t(category)));
    return parameters;
}

NBParameters NBWelfareRequests::giftClaim(const PlistValue& packId)
{
    NBParameters parameters;
    // The pack's id goes on as the value it was handed in as; couponClaim, by contrast, turns its
    // id into text first.
    parameters.set("cardid", packId);
    parameters.set("username", share().userName());
    parameters.set("xiaohao_id", share().xiaohao_id());
    return parameters;
}

NBParameters NBWelfareRequests::coupons()
{
    NBParameters parameters;
    parameters.set("username", share().userName());
    parameters.set("type", "ios");
    parameters.set("cpsId", share().chanelid());
    parameters.set("gid", share().gameID());
    parameters.set("xiaohao_id", share().xiaohao_id());
    return parameters;
}

NBParameters NBWelfareRequests::couponClaim(const PlistValue& cid)
{
    NBParameters parameters;
    parameters.set("cid", NBValue::textValue(cid));
    parameters.set("username", share().userName());
    parameters.set("xiaohao_id", share().xiaohao_id());
    return parameters;
}

NBParameters NBWelfareRequests::couponClaimAll()
{
    NBParameters parameters;
    parameters.set("gid", share().gameID());
    parameters.set("username", share().userName());
    parameters.set("xiaohao_id", share().xiaohao_id());
    return parameters;
}

NBParameters NBWelfareRequests::myCoupons(const std::string& status)
{
    NBParameters parameters = userAndGame();
    parameters.set("status", status);
    parameters.set("xiaohao_id", share().xiaohao_id());
    return parameters;
}

NBParameters NBWelfareRequests::subAccounts(const std::optional<std::string>& cid)
{
    NBParameters parameters;
    parameters.set("username", share().userName());
    // Without a coupon the parameter drops out, leaving username and gid; with "0" it is still
    // sent.
    parameters.set("cid", cid);
    parameters.set("gid", share().gameID());
    return parameters;
}

NBParameters NBWelfareRequests::subAccountClaim(const std::optional<std::string>& cid, const PlistValue& subAccountId)
{
    NBParameters parameters;
    parameters.set("cid", cid);
    parameters.set("username", share().userName());
    parameters.set("xiaohao_id", subAccountId);
    // A missing cid is read like "0", and both mean all coupons, so the game's id is added to say
    // which ones. With "12" the coupon alone is enough and gid stays out.
    if (NBValue::leadingInteger(cid.value_or("")) == 0) {
        parameters.set("gid", share().gameID());
    }
    return parameters;
}

void NBWelfareRequests::send(Channel channel, const std::string& path, const NBParameters& parameters,
                             std::weak_ptr<int> life, std::function<void(const PlistValue& c)> success,
                             std::function<void()> failed)
{
    // The callbacks are copied into the lambda because the answer arrives after send has returned.
    // The life handle is weak, so a waiting request does not keep its page alive.
    auto answer = [life, success, failed](const PlistValue& reply) {
        // Checked before anything else, since success and failed usually hold a bare pointer to
        // the page.
        if (life.expired()) {
            return;
        }
        if (NBValue::integerValue(NBValue::get(reply, "a")) != 1) {
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
            if (failed) {
                failed();
            }
            return;
        }
        // Called without a test for an empty function, so a caller must pass success; failed may
        // be left out.
        success(NBValue::get(reply, "c"));
    };
    // The error's details are not used: whatever went wrong, the player reads the same fixed text.
    auto failure = [life, failed](const NBRequestError&) {
        if (!life.expired()) {
            NBToast::showMessage(kServerError);
            if (failed) {
                failed();
            }
        }
    };
    if (channel == Channel::Encoded) {
        EncodedRequestChannel::sharedInstance().PostCouponURL(path, parameters, answer, failure);
    } else {
        PlainRequestChannel::sharedTool().PostWithURLString(path, parameters, answer, failure);
    }
}

} // namespace tolvan
