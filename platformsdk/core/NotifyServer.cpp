#include "platformsdk/core/NotifyServer.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<NotifyServer> kFields[] = {
    {"z", &NotifyServer::code},
    {"b", &NotifyServer::messge},
    {"c", &NotifyServer::url},
};

} // namespace

NotifyServer NotifyServer::responseWithDic(const PlistValue& dic) { return NBReplyField<NotifyServer>::read(dic, kFields); }

} // namespace tolvan
