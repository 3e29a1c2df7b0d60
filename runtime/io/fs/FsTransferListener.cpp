#include "runtime/io/fs/FsTransferListener.h"

#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/io/HttpResponseHeader.h"
#include "runtime/io/IUrlRequestListener.h"
#include "runtime/io/Network.h"
#include "runtime/io/ResourceResolver.h"
#include "runtime/io/ScriptEvents.h"
#include "runtime/io/ScriptRequestFunctions.h"

namespace tolvan {
namespace {

void callError(NativeObject* callback, const std::string& json)
{
    const ScriptValue args[] = {ScriptValue::fromStringView(json)};
    callJsMethodByIndex(callback, ResultType::Ignore, JsStringIndex::OnError, 1, args);
}

class Listener final : public IUrlRequestListener {
public:
    explicit Listener(FsTransfer transfer) : transfer_(std::move(transfer)) { NativeObject::retain(transfer_.callback); }
    ~Listener() override { NativeObject::release(transfer_.callback); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void onFinish(const HttpResult& result) override
    {
        switch (result.outcome) {
        case HttpResult::Succeeded:
            // A download into a file hears its file's path; an upload its answer's body.
            if (result.inFile()) {
                if (transfer_.onFile)
                    transfer_.onFile(result.scriptText());
            } else if (transfer_.onBody) {
                transfer_.onBody(std::string(reinterpret_cast<const char*>(result.body.data()), result.body.size()));
            }
            break;
        case HttpResult::Failed:
        case HttpResult::TimedOut:
            callError(transfer_.callback, result.scriptText());
            break;
        case HttpResult::Aborted:
            if (transfer_.reportsAbort)
                callJsMethod(transfer_.callback, ResultType::Ignore, "onAbort", 0, nullptr);
            break;
        }
    }
    void onHeader(const HttpResponseHeader& headers) override
    {
        if (transfer_.reportsHeaders)
            callJsMethodWithString(transfer_.callback, "onHeader", headers.toJson());
    }
    void onProgress(int64_t bytesWritten, int64_t expectedLength) override
    {
        const ScriptValue args[] = {ScriptValue::fromUInt(uint32_t(expectedLength)), ScriptValue::fromUInt(uint32_t(bytesWritten))};
        callJsMethod(transfer_.callback, ResultType::Ignore, "onProgress", 2, args);
    }

private:
    FsTransfer transfer_;
};

} // namespace

int32_t FsTransferListener::start(std::unique_ptr<RequestInfo> request, FsTransfer transfer)
{
    Network* network = scriptNetwork();
    if (!network) {
        callError(transfer.callback, errorJson(request->url, request->targetPath));
        return -1;
    }
    return network->addNetworkRequest(std::move(request), std::make_unique<Listener>(std::move(transfer)));
}

std::string FsTransferListener::errorJson(const std::string& url, const std::string& path)
{
    return ResourceResolver::errorJson(url, path, 0);
}

} // namespace tolvan
