#pragma once
// What a caller of the Network hands over with a request: the outcome arrives here, on the
// main thread for asynchronous requests, and the Network deletes the listener after its
// final call (success, error, time-out or abort). Header and progress calls come before it,
// for asynchronous requests only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

class HttpTask;

class IUrlRequestListener {
public:
    virtual ~IUrlRequestListener() = default;
    // Success of resource loads (the result JSON) and downloads into a file (the path).
    virtual void onSuccessPath(const std::string& text) = 0;
    // Success of in-memory requests: the result JSON and the body.
    virtual void onSuccessData(const std::string& result, const uint8_t* bytes, size_t length, bool responseAsBytes) = 0;
    virtual void onError(const std::string& errorJson) = 0;
    virtual void onTimeout(const std::string& errorJson) = 0;
    virtual void onHeader(const std::string& headerJson) = 0;
    virtual void onProgress(int64_t bytesWritten, int64_t expectedLength) = 0;
    virtual void onAbort(int code, HttpTask* task) = 0;
};

} // namespace tolvan
