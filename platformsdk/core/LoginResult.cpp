/*
 * Turns a login reply's short keys into a model through one field table. The status comes from "z"
 * and the message from "x", the same two keys the login requests read to decide success and report
 * a refusal.
 */
#include "platformsdk/core/LoginResult.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<LoginResult> kFields[] = {
    {"z", &LoginResult::code},
    {"b", &LoginResult::userName},
    {"c", &LoginResult::urserPwd},
    {"d", &LoginResult::sign},
    {"e", &LoginResult::sinceTime},
    {"x", &LoginResult::mesage},
    {"sid", &LoginResult::sid},
    {"rz", &LoginResult::rz},
    {"ic", &LoginResult::isCancel},
    {"isck", &LoginResult::isck},
    {"frz", &LoginResult::isMustRZ},
    {"nrz", &LoginResult::rzStatus},
    {"lmit", &LoginResult::lmitTime},
};

} // namespace

LoginResult LoginResult::responseWithDic(const PlistValue& dic) { return NBReplyField<LoginResult>::read(dic, kFields); }

} // namespace tolvan
