/*
 * Turns the arguments of a script call into a RequestInfo and a listener and hands both to the
 * Network last given to setScriptNetwork. The seven-argument calls share makeRequest and differ in
 * the Style they pass; the two-argument loadResource builds a smaller request itself. The Network
 * pointer is kept but not owned, so it has to be cleared before that Network is destroyed.
 */
#include "runtime/io/ScriptRequestFunctions.h"

#include "base/RuntimeLog.h"
#include "runtime/core/TypedArrayView.h"
#include "runtime/io/HttpRequestListener.h"
#include "runtime/io/Network.h"

#include <cstring>

namespace tolvan {
namespace {

Network* currentNetwork = nullptr;

enum class Style { Load, LoadSync, Http };

std::string textArgument(const ScriptArgs& args, size_t index)
{
    return index < args.count ? jsValueToStdString(args.context, args.values[index]) : std::string("undefined");
}

// Makes the request of the seven-argument form; -1 when none was made.
int32_t makeRequest(const ScriptArgs& args, Style style)
{
    Network* network = currentNetwork;
    // The reference got here is held until an unref below, and both the early return and the
    // normal path give it up.
    NativeObject* callback = args.count > 5 && jsValueIsObject(args.context, args.values[5])
        ? toNativeObject(args.context, args.values[5])
        : nullptr;
    if (!callback || !network) {
        NativeObject::unref(callback);
        return -1;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = textArgument(args, 0);
    // A method that is no token is refused by the Network, which answers the callback.
    request->setMethod(textArgument(args, 1), style == Style::Http ? RequestInfo::Get : RequestInfo::Resource);
    request->addHeadersFromJson(textArgument(args, 2));
    TypedArrayView view(args.context, args.at(3));
    // A typed array with no elements has a kind, so it takes neither branch and the body stays
    // unset; the kind test keeps it from being read as text.
    if (!view.empty()) {
        request->body.assignBytes(view.data(), view.byteLength());
    } else if (view.kind() == ElementKind::None && jsValueGetType(args.context, args.at(3)) == kJSTypeString) {
        // A text body is sent whole, NUL characters included.
        std::string body = textArgument(args, 3);
        request->body.assignBytes(body.data(), body.size());
    }
    request->responseAsBytes = jsValueToBool(args.context, args.at(4)) ? 1 : 0;
    const int64_t timeout = jsValueToLong(args.context, args.at(6));
    // Clamped before the cast, which would wrap: 5000000000 would become 705032704, but gives
    // 4294967295 here. Negative values become 0.
    request->timeoutMs = timeout <= 0 ? 0 : timeout > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(timeout);
    auto listener = std::make_unique<HttpRequestListener>(callback);
    // Given up only after the listener has been built from the object; the other order could
    // destroy it first.
    NativeObject::unref(callback);
    if (style == Style::LoadSync)
        return network->addSyncNetworkRequest(std::move(request), std::move(listener));
    return network->addNetworkRequest(std::move(request), std::move(listener));
}

} // namespace

void setScriptNetwork(Network* network) { currentNetwork = network; }

Network* scriptNetwork() { return currentNetwork; }

JSValueRef loadResource(const ScriptArgs& args)
{
    if (args.count == 7)
        return jsMakeNumber(args.context, makeRequest(args, Style::Load));
    if (args.count != 2) {
        runtimeLog(LogLevel::Warning, "%s.%s() : wrong number of arguments", "TolvanNative", "loadResource");
        return jsMakeUndefined(args.context);
    }
    Network* network = currentNetwork;
    NativeObject* callback = jsValueIsObject(args.context, args.values[1]) ? toNativeObject(args.context, args.values[1]) : nullptr;
    if (callback && network) {
        auto request = std::make_unique<RequestInfo>();
        request->url = jsValueToStdString(args.context, args.values[0]);
        request->kind = RequestInfo::Resource;
        auto listener = std::make_unique<HttpRequestListener>(callback);
        // The id is dropped, so a script using this form has nothing to pass to abortNetworkTask.
        network->addNetworkRequest(std::move(request), std::move(listener));
    }
    NativeObject::unref(callback);
    return jsMakeUndefined(args.context);
}

JSValueRef loadResourceSync(const ScriptArgs& args)
{
    makeRequest(args, Style::LoadSync);
    return jsMakeUndefined(args.context);
}

JSValueRef httpRequest(const ScriptArgs& args) { return jsMakeNumber(args.context, makeRequest(args, Style::Http)); }

void abortNetworkTask(int32_t id)
{
    // The -1 that stands for "no request" may be passed here and is ignored.
    if (id >= 0 && currentNetwork)
        currentNetwork->abortRequest(id);
}

} // namespace tolvan
