#pragma once
// The Network's side of one task: turns the transfer's reports (network thread) into calls
// on the caller's listener (main thread), or wakes the caller of a synchronous request.

#include "runtime/io/IUrlRequestListener.h"
#include "runtime/io/IUrlTaskCallback.h"

#include <memory>

namespace tolvan {

class Network;

class NetworkTaskCallback : public IUrlTaskCallback {
public:
    NetworkTaskCallback(Network& network, std::unique_ptr<IUrlRequestListener> listener, bool async, uint64_t serial);

    void onHeader(const std::string& headerJson) override;
    void onSaveHeader(const std::string& localPath, const HttpResponseHeader& headers, long status) override;
    void onProgress(int64_t expectedLength, int64_t bytesWritten) override;
    void onComplete(int code, HttpTask& task) override;

    bool async() const { return async_; }
    // Main thread only.
    std::unique_ptr<IUrlRequestListener>& listener() { return listener_; }

private:
    Network& network_;
    std::unique_ptr<IUrlRequestListener> listener_;
    bool async_;
    uint64_t serial_;
};

} // namespace tolvan
