/*
 * Fills an AlipayInfo from a reply dictionary by handing a one-row table, which ties key "c" to
 * signStr, to the shared NBReplyField reader.
 */
#include "platformsdk/core/AlipayInfo.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<AlipayInfo> kFields[] = {
    {"c", &AlipayInfo::signStr},
};

} // namespace

AlipayInfo AlipayInfo::responseWithDic(const PlistValue& dic) { return NBReplyField<AlipayInfo>::read(dic, kFields); }

} // namespace tolvan
