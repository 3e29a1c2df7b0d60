#include "runtime/io/fs/FsOperation.h"

#include "base/WorkerPool.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"

#include <cstring>

namespace tolvan {

FsOperation::FsOperation(NativeObject* callback, Success success) : callback_(callback), success_(success)
{
    NativeObject::retain(callback_);
}

void FsOperation::start(NativeObject* callback, bool async, Success success, Work work)
{
    if (!callback)
        return;
    std::shared_ptr<FsOperation> operation(new FsOperation(callback, success));
    // Without a worker to take it the task would be dropped unanswered: run it here.
    if (!async || workerCount() == 0) {
        work(*operation);
        operation->complete();
        return;
    }
    // The worker touches only files and the record; the answer comes back through the frame
    // queue. Should the pool stop first, the record goes with the dropped task and the
    // callback's reference with the context's handles.
    postWorkerTask([operation](void*) { operation->complete(); }, nullptr,
                   [operation, work = std::move(work)] { work(*operation); });
}

void FsOperation::complete()
{
    if (code != FsOk) {
        if (bareError) {
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnError, 0, nullptr);
        } else if (!errorText.empty()) {
            const ScriptValue args[] = {ScriptValue::fromStringView(errorText)};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnError, 1, args);
        } else {
            const ScriptValue args[] = {ScriptValue::fromInt(code)};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnError, 1, args);
        }
    } else {
        switch (success_) {
        case Success::Nothing:
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 0, nullptr);
            break;
        case Success::Text: {
            const ScriptValue args[] = {ScriptValue::fromStringView(text)};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
            break;
        }
        case Success::TextAndListingFlag: {
            const ScriptValue args[] = {ScriptValue::fromStringView(text), ScriptValue::fromBool(listing)};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 2, args);
            break;
        }
        case Success::TextUpToNul: {
            const char* data = reinterpret_cast<const char*>(bytes.data());
            const std::string upToNul = data ? std::string(data, strnlen(data, bytes.size())) : std::string();
            const ScriptValue args[] = {ScriptValue::fromStringView(upToNul)};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
            break;
        }
        case Success::Bytes: {
            // The engine copies the bytes into an ArrayBuffer of its own.
            static const uint8_t none = 0;
            const ScriptValue args[] = {ScriptValue::fromBytesView(bytes.data() ? bytes.data() : &none, bytes.size())};
            callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
            break;
        }
        }
    }
    NativeObject::release(callback_);
    callback_ = nullptr;
}

} // namespace tolvan
