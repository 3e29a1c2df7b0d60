#pragma once
// One call of the script file system: its work step (files only, on a worker or the main
// thread) and its answer to the script's callback object on the main thread: "onSuccess"
// with the result, or "onError" with the result code. The operation holds the callback
// object from its entry until it has answered.

#include "base/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NativeObject;

// Result codes passed to "onError".
enum FsCode : int32_t {
    FsOk = 0,
    FsNoSuchFileOrDirectory = 1,
    FsFileNotExist = 2,
    FsNotADirectory = 3,
    FsDirectoryNotEmpty = 4,
    FsIllegalOnDirectory = 5,
    FsPermissionDenied = 6,
    FsAlreadyExists = 7,
    FsNotPermitted = 8,
};

class FsOperation {
public:
    // What "onSuccess" receives.
    enum class Success { Nothing, Text, TextAndListingFlag, TextUpToNul, Bytes };

    ~FsOperation() = default;
    FsOperation(const FsOperation&) = delete;
    FsOperation& operator=(const FsOperation&) = delete;

    // Main thread. Nothing happens without a callback object. With `async` the work runs on
    // the worker pool and the answer comes in a later frame; otherwise both run before this
    // returns.
    using Work = std::function<void(FsOperation&)>;
    static void start(NativeObject* callback, bool async, Success success, Work work);

    // Filled by the work step.
    int32_t code = FsOk;
    std::string text;
    ByteBuffer bytes;
    bool listing = false;
    // "onError" with no argument at all, or with this text in place of the code.
    bool bareError = false;
    std::string errorText;

    void fail(int32_t failure) { code = failure; }

private:
    FsOperation(NativeObject* callback, Success success);
    // Main thread: answers the script and lets the callback object go.
    void complete();

    NativeObject* callback_;
    Success success_;
};

} // namespace tolvan
