#include "platformsdk/core/RealNameResult.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<RealNameResult> kFields[] = {
    {"z", &RealNameResult::code},
    {"b", &RealNameResult::mesage},
    {"frz", &RealNameResult::isMustRZ},
    {"nrz", &RealNameResult::rzStatus},
    {"lmit", &RealNameResult::lmitTime},
};

} // namespace

RealNameResult RealNameResult::responseWithDic(const PlistValue& dic) { return NBReplyField<RealNameResult>::read(dic, kFields); }

} // namespace tolvan
