#pragma once
// What a caller of the Network hands over with a request: the outcome arrives here, on the
// main thread for asynchronous requests, and the Network deletes the listener after its
// final call (`onFinish`, whatever the outcome). Header and progress calls come before it,
// for asynchronous requests only.

#include "runtime/io/HttpResult.h"

#include <cstdint>

namespace tolvan {

class HttpResponseHeader;

class IUrlRequestListener {
public:
    virtual ~IUrlRequestListener() = default;
    virtual void onFinish(const HttpResult& result) = 0;
    // The final response's headers, once, before its body.
    virtual void onHeader(const HttpResponseHeader&) {}
    virtual void onProgress(int64_t /*bytesWritten*/, int64_t /*expectedLength*/) {}
};

} // namespace tolvan
