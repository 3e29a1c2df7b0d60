#pragma once
// How a running transfer reports to the Network. Called on the network thread.

#include <cstdint>
#include <string>

namespace tolvan {

class HttpTask;
class HttpResponseHeader;

class IUrlTaskCallback {
public:
    virtual ~IUrlTaskCallback() = default;
    virtual void onHeader(const std::string& headerJson) = 0;
    virtual void onSaveHeader(const std::string& localPath, const HttpResponseHeader& headers, long status) = 0;
    virtual void onProgress(int64_t expectedLength, int64_t bytesWritten) = 0;
    virtual void onComplete(int code, HttpTask& task) = 0;
};

} // namespace tolvan
