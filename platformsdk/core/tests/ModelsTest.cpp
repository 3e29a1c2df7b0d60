/*
 * Checks how the reply models pick their members out of a decoded reply, whose keys are mostly
 * single letters with a meaning that changes from model to model. Replies come from data files or
 * inline JSON, pass through NBJson::parse and go into a model's responseWithDic, after which the
 * members are compared. Separate tests pin down how loosely typed values turn into booleans and
 * integers, since a reply may carry a status as a number or as text. The last test is a table of
 * model, key and member that catches a key landing in the wrong place.
 */
#include "platformsdk/core/AlipayInfo.h"
#include "platformsdk/core/DiscountPayWay.h"
#include "platformsdk/core/GetNotice.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/NotifyServer.h"
#include "platformsdk/core/PtbPay.h"
#include "platformsdk/core/RealNameResult.h"
#include "platformsdk/core/RegisterResult.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace tolvan;

namespace {

// Loads a reply from the test data directory. The EXPECT reports the file's name when the text
// does not parse to an object, which includes a missing file, because then no text is read at all.
PlistValue fixture(const std::string& name)
{
    std::stringstream text;
    // The temporary stream lives until the end of this statement, so its buffer has to be consumed
    // here and cannot be kept for later.
    text << std::ifstream(std::string(TOLVAN_TEST_DATA_DIR) + "/" + name).rdbuf();
    PlistValue value = NBJson::parse(text.str());
    EXPECT_TRUE(value.isDict()) << name;
    return value;
}

PlistValue json(const std::string& text) { return NBJson::parse(text); }

using MemberRead = std::function<PlistValue(const PlistValue& reply)>;

// One member of a model as read from `reply`.
template<typename Model, typename Owner, typename Member>
MemberRead member(Member Owner::*field)
{
    // Owner is deduced apart from Model because a pointer to an inherited member has the base
    // class in its type, even when written with the derived name. Wrapping the member in a
    // PlistValue lets the boolean, the text and the plain value members share one table and one
    // comparison.
    return [field](const PlistValue& reply) { return PlistValue(Model::responseWithDic(reply).*field); };
}

} // namespace

// Covers a full reply, an odd one and none at all. The members keep the type they had in the
// reply, except isMustRZ, which is turned into a bool.
TEST(ModelsTest, LoginResultReadsEveryShortKey)
{
    LoginResult login = LoginResult::responseWithDic(fixture("login_reply.json"));
    EXPECT_EQ(login.code, PlistValue(int64_t(1)));
    EXPECT_EQ(login.userName.toString(), "player01");
    EXPECT_EQ(login.urserPwd.toString(), "pw-123");
    EXPECT_EQ(login.sign.toString(), "5f4dcc3b5aa765d61d8327deb882cf99");
    EXPECT_EQ(login.sinceTime.toString(), "1765670400");
    EXPECT_EQ(login.mesage.toString(), "登录成功");
    EXPECT_EQ(login.sid, PlistValue(int64_t(4711)));
    EXPECT_EQ(login.rz.toString(), "1");
    EXPECT_EQ(login.isCancel, PlistValue(int64_t(0)));
    EXPECT_EQ(login.isck, PlistValue(int64_t(1)));
    EXPECT_TRUE(login.isMustRZ);
    EXPECT_EQ(login.rzStatus.toString(), "2");
    EXPECT_EQ(login.lmitTime.toString(), "未成年人每日限玩1.5小时");

    // The status is compared through its text, so it passes here whether the file holds a number
    // or a string. The name and the signature must come out null, and the flag must fall back to
    // false.
    LoginResult odd = LoginResult::responseWithDic(fixture("login_reply_odd.json"));
    EXPECT_EQ(odd.code.toString(), "1");
    EXPECT_TRUE(odd.userName.isNull());
    EXPECT_TRUE(odd.sign.isNull());
    EXPECT_FALSE(odd.isMustRZ);

    // Nothing at all (a reply that did not decode) gives an empty model.
    LoginResult none = LoginResult::responseWithDic(PlistValue());
    EXPECT_TRUE(none.code.isNull());
    EXPECT_FALSE(none.isMustRZ);
}

// Numbers count as true when they are not zero, and 0.5 shows that they are not cut to an integer
// first. In a text, leading spaces and zeros are passed over and the next character decides: "
// 007" reaches the 7 and is true, "Y" and "true" are true, "0" and "no" are false. Null, a missing
// key and an array are false.
TEST(ModelsTest, BooleanFieldsUseTheTruthTest)
{
    struct Case {
        const char* reply;
        bool expected;
    } cases[] = {
        {R"({})", false},          {R"({"frz":1})", true},     {R"({"frz":0})", false},
        {R"({"frz":"0"})", false}, {R"({"frz":"1"})", true},   {R"({"frz":"Y"})", true},
        {R"({"frz":"true"})", true}, {R"({"frz":"no"})", false}, {R"({"frz":" 007"})", true},
        {R"({"frz":0.5})", true},  {R"({"frz":null})", false}, {R"({"frz":[1]})", false},
    };
    // Both models read the flag from the same key, so they must agree on each of the replies.
    for (const auto& c : cases) {
        EXPECT_EQ(LoginResult::responseWithDic(json(c.reply)).isMustRZ, c.expected) << c.reply;
        EXPECT_EQ(RealNameResult::responseWithDic(json(c.reply)).isMustRZ, c.expected) << c.reply;
    }
}

TEST(ModelsTest, NoticeReadsTheNestedData)
{
    GetNotice notice = GetNotice::responseWithDic(fixture("notice_reply.json"));
    EXPECT_EQ(notice.code, PlistValue(int64_t(1)));
    EXPECT_EQ(notice.mesage.toString(), "ok");
    EXPECT_EQ(notice.content.toString(), "停服维护公告");
    EXPECT_EQ(notice.noticeId, PlistValue(int64_t(12)));
    // No status: a text whose number value is 0.
    EXPECT_EQ(NBValue::leadingInteger(notice.status), 0);
    // The status arrives as the number 1 and is stored as the text "1". The reply has no code or
    // message, which must not keep the nested part from being read.
    EXPECT_EQ(GetNotice::responseWithDic(json(R"({"data":{"status":1}})")).status, "1");

    // When the nested part is unusable, the message on the top level still has to be read, and the
    // nested members stay null.
    GetNotice bad = GetNotice::responseWithDic(fixture("notice_reply_bad_data.json"));
    EXPECT_EQ(bad.mesage.toString(), "ok");
    EXPECT_TRUE(bad.content.isNull());
    EXPECT_TRUE(bad.noticeId.isNull());
}

// One reply goes through several models to show that "b" and "c" swap roles: in the two order
// models "b" is the order number and "c" the message, while NotifyServer takes "b" as the message
// and "c" as the address.
TEST(ModelsTest, PaymentModelsMapTheirKeys)
{
    PlistValue reply = json(R"({"z":1,"b":"B","c":"C"})");
    PtbPay ptb = PtbPay::responseWithDic(reply);
    DiscountPayWay discount = DiscountPayWay::responseWithDic(reply);
    NotifyServer notify = NotifyServer::responseWithDic(reply);
    AlipayInfo alipay = AlipayInfo::responseWithDic(reply);
    RegisterResult registered = RegisterResult::responseWithDic(json(R"({"z":1,"b":"u","c":"p","d":"m"})"));
    EXPECT_EQ(ptb.orderID.toString(), "B");
    EXPECT_EQ(ptb.mesage.toString(), "C");
    EXPECT_EQ(discount.orderID.toString(), "B");
    EXPECT_EQ(discount.mesage.toString(), "C");
    EXPECT_EQ(notify.messge.toString(), "B");
    EXPECT_EQ(notify.url.toString(), "C");
    EXPECT_EQ(alipay.signStr.toString(), "C");
    // The reply does contain "z" and "b", yet this model fills neither its code nor its message
    // from them, so callers cannot read a status out of it.
    EXPECT_TRUE(alipay.code.isNull());
    EXPECT_TRUE(alipay.mesage.isNull());
    EXPECT_TRUE(AlipayInfo::responseWithDic(json(R"({"z":1})")).signStr.isNull());
    EXPECT_EQ(registered.userName.toString(), "u");
    EXPECT_EQ(registered.userPwd.toString(), "p");
    EXPECT_EQ(registered.mesage.toString(), "m");
}

// Fractions are cut toward zero, so -2.7 gives -2. A text is read as far as its leading number
// goes, so " -2abc" gives -2 and "abc" gives 0. Twenty nines exceed the 64-bit range and stop at
// INT64_MAX instead of wrapping round. Null and an array give 0.
TEST(ModelsTest, StatusValuesReadAsIntegers)
{
    struct Case {
        PlistValue value;
        int64_t expected;
    } cases[] = {
        {PlistValue(), 0},
        {PlistValue(int64_t(1)), 1},
        {PlistValue(-2.7), -2},
        {PlistValue("1"), 1},
        {PlistValue(" -2abc"), -2},
        {PlistValue("abc"), 0},
        {PlistValue("99999999999999999999"), INT64_MAX},
        {PlistValue(true), 1},
        {PlistValue(PlistValue::Array {}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NBValue::integerValue(c.value), c.expected) << c.value.toString();
}

TEST(ModelsTest, EveryReplyKeyFillsItsMember)
{
    // One reply holding every key the models read, each with a value of its own, so that a
    // key read into the wrong member, or not read at all, shows. The flag's "Y" is the only
    // true value among them.
    PlistValue reply = json(R"({"z":"v:z","b":"v:b","c":"v:c","d":"v:d","e":"v:e","x":"v:x","sid":"v:sid",
        "rz":"v:rz","ic":"v:ic","isck":"v:isck","frz":"Y","nrz":"v:nrz","lmit":"v:lmit","code":"v:code",
        "msg":"v:msg","data":{"content":"v:content","status":"v:status","id":"v:id"}})");
    // The key is the one that fills the member, also where it sits inside "data". A new model
    // member needs a row here, and its key needs a value in the reply above.
    struct Case {
        const char* model;
        const char* key;
        MemberRead read;
    } cases[] = {
        {"LoginResult", "z", member<LoginResult>(&LoginResult::code)},
        {"LoginResult", "b", member<LoginResult>(&LoginResult::userName)},
        {"LoginResult", "c", member<LoginResult>(&LoginResult::urserPwd)},
        {"LoginResult", "d", member<LoginResult>(&LoginResult::sign)},
        {"LoginResult", "e", member<LoginResult>(&LoginResult::sinceTime)},
        {"LoginResult", "x", member<LoginResult>(&LoginResult::mesage)},
        {"LoginResult", "sid", member<LoginResult>(&LoginResult::sid)},
        {"LoginResult", "rz", member<LoginResult>(&LoginResult::rz)},
        {"LoginResult", "ic", member<LoginResult>(&LoginResult::isCancel)},
        {"LoginResult", "isck", member<LoginResult>(&LoginResult::isck)},
        {"LoginResult", "frz", member<LoginResult>(&LoginResult::isMustRZ)},
        {"LoginResult", "nrz", member<LoginResult>(&LoginResult::rzStatus)},
        {"LoginResult", "lmit", member<LoginResult>(&LoginResult::lmitTime)},
        {"RegisterResult", "z", member<RegisterResult>(&RegisterResult::code)},
        {"RegisterResult", "b", member<RegisterResult>(&RegisterResult::userName)},
        {"RegisterResult", "c", member<RegisterResult>(&RegisterResult::userPwd)},
        {"RegisterResult", "d", member<RegisterResult>(&RegisterResult::mesage)},
        {"RealNameResult", "z", member<RealNameResult>(&RealNameResult::code)},
        {"RealNameResult", "b", member<RealNameResult>(&RealNameResult::mesage)},
        {"RealNameResult", "frz", member<RealNameResult>(&RealNameResult::isMustRZ)},
        {"RealNameResult", "nrz", member<RealNameResult>(&RealNameResult::rzStatus)},
        {"RealNameResult", "lmit", member<RealNameResult>(&RealNameResult::lmitTime)},
        {"AlipayInfo", "c", member<AlipayInfo>(&AlipayInfo::signStr)},
        {"DiscountPayWay", "z", member<DiscountPayWay>(&DiscountPayWay::code)},
        {"DiscountPayWay", "c", member<DiscountPayWay>(&DiscountPayWay::mesage)},
        {"DiscountPayWay", "b", member<DiscountPayWay>(&DiscountPayWay::orderID)},
        {"PtbPay", "z", member<PtbPay>(&PtbPay::code)},
        {"PtbPay", "c", member<PtbPay>(&PtbPay::mesage)},
        {"PtbPay", "b", member<PtbPay>(&PtbPay::orderID)},
        {"NotifyServer", "z", member<NotifyServer>(&NotifyServer::code)},
        {"NotifyServer", "b", member<NotifyServer>(&NotifyServer::messge)},
        {"NotifyServer", "c", member<NotifyServer>(&NotifyServer::url)},
        {"GetNotice", "code", member<GetNotice>(&GetNotice::code)},
        {"GetNotice", "msg", member<GetNotice>(&GetNotice::mesage)},
        {"GetNotice", "content", member<GetNotice>(&GetNotice::content)},
        {"GetNotice", "status", member<GetNotice>(&GetNotice::status)},
        {"GetNotice", "id", member<GetNotice>(&GetNotice::noticeId)},
    };
    for (const auto& c : cases) {
        // The expected value follows from the key alone: "content" must read as "v:content". The
        // flag is the exception, as its "Y" becomes the boolean true. Any other text in the reply
        // would read as false, so a flag taken from a wrong key is noticed.
        PlistValue expected = std::string(c.key) == "frz" ? PlistValue(true) : PlistValue(std::string("v:") + c.key);
        PlistValue actual = c.read(reply);
        EXPECT_EQ(actual, expected) << c.model << " " << c.key << " read " << actual.toString();
    }
}
