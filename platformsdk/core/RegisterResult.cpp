#include "platformsdk/core/RegisterResult.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<RegisterResult> kFields[] = {
    {"z", &RegisterResult::code},
    {"b", &RegisterResult::userName},
    {"c", &RegisterResult::userPwd},
    {"d", &RegisterResult::mesage},
};

} // namespace

RegisterResult RegisterResult::responseWithDic(const PlistValue& dic) { return NBReplyField<RegisterResult>::read(dic, kFields); }

} // namespace tolvan
