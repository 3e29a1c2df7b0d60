/*
 * Fills the notice model through a field table: status and message come from the reply's top
 * level, the other rows from its nested "data" object.
 */
#include "platformsdk/core/GetNotice.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<GetNotice> kFields[] = {
    {"code", &GetNotice::code},
    {"msg", &GetNotice::mesage},
    {"content", &GetNotice::content, "data"},
    {"status", &GetNotice::status, "data"},
    {"id", &GetNotice::noticeId, "data"},
};

} // namespace

GetNotice GetNotice::responseWithDic(const PlistValue& dic) { return NBReplyField<GetNotice>::read(dic, kFields); }

} // namespace tolvan
