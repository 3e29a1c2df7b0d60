#pragma once
// The file system's one meeting point with the Network's listener interface: a transfer is
// described here as what to do with its file or its body, and the listener made from it
// turns the Network's outcome into calls on the script's callback object:
//   success   the transfer's own handler (which answers "onSuccess" or "onError");
//   failure   "onError" with the Network's error JSON; a time-out is a failure too, so a
//             script waiting for its file always hears the end;
//   headers   "onHeader" (JSON), progress "onProgress"(expected, so far), abort "onAbort"(),
//             each when the transfer reports it.
// Main thread.

#include "runtime/io/RequestInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NativeObject;

struct FsTransfer {
    // Held from the start until the listener's final call.
    NativeObject* callback = nullptr;
    bool reportsHeaders = false;
    bool reportsAbort = false;
    // Downloads: the file the Network wrote.
    std::function<void(const std::string& localPath)> onFile;
    // Uploads: the response body as text.
    std::function<void(const std::string& body)> onBody;
};

class FsTransferListener {
public:
    // Hands the request to the scripts' Network. The request id, or -1 when the answer
    // comes without a transfer (a fresh cached copy) or there is no Network (the callback
    // then hears "onError" with the error JSON at once).
    static int32_t start(std::unique_ptr<RequestInfo> request, FsTransfer transfer);
    // The error JSON of a transfer that the file system itself failed after the Network's
    // success, in the Network's form.
    static std::string errorJson(const std::string& url, const std::string& path);
};

} // namespace tolvan
