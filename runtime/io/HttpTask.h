#pragma once
// One running request and its transfer state. Made and finished on the main thread; while a
// transfer runs, the network thread alone writes its body, headers and status, and reports
// them to the task's Network. A finished download is put in the cache (body and header
// record) by `commit`, on the main thread, where the resolver reads the cache: it never sees
// a body without its own record.

#include "runtime/io/HttpResponseHeader.h"
#include "runtime/io/IUrlRequestListener.h"
#include "runtime/io/RequestInfo.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class Network;

class HttpTask {
public:
    enum Completion : int32_t { Succeeded = 0, Redirected = 1, TimedOut = 2, Failed = 3, Aborted = 4 };
    // More redirects than this in one request is a loop.
    static constexpr int MaxRedirects = 20;

    // `async`: the listener hears the headers and the progress on the main thread, and the
    // end through a finish step queued there; a synchronous caller is woken instead.
    HttpTask(Network& network, std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener,
             uint64_t serial, bool async);
    ~HttpTask();
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    RequestInfo& request() { return *request_; }
    // Main thread only; empty once the final call took it.
    std::unique_ptr<IUrlRequestListener>& listener() { return listener_; }
    uint64_t serial() const { return serial_; }
    bool async() const { return async_; }
    bool writesToFile() const { return request_->writesToFile(); }

    // Replaces the conditional header lines with those of the record beside `path`, which
    // becomes the local path (nothing for a download into a named file).
    void addConditionalHeaders(const std::string& path);
    // Resets the transfer state and opens the temporary file (main thread, before a start).
    // False when no file can be named for the body.
    bool prepare();
    // Main thread, once the transfer completed: moves the body over the cached copy and
    // writes its record. False when the body could not be put in place.
    bool commit();
    // Drops what `commit` would have put in place (an aborted or cancelled request).
    void discardCommit();

    // Network thread:
    void writeData(const uint8_t* bytes, size_t length, int64_t totalLength);
    // Drops what a transfer received, for a transfer that starts over.
    void restartBody();
    void handOutHeaders(int64_t totalLength);
    void complete(int code, long status);

    std::string localPath;
    int64_t status = 0;
    std::vector<uint8_t> responseData;
    int64_t bytesWritten = 0;
    int64_t expectedLength = 0;
    bool waiting = false;
    bool headerPending = true;
    bool writeFailed = false;
    int32_t completionCode = Succeeded;
    uint32_t id = 0;
    int redirects = 0;
    HttpResponseHeader responseHeaders;
    std::string tempPath;
    FILE* tempFile = nullptr;

private:
    void closeTempFile();
    // The steps of `complete`: the body's file is closed, a redirect is followed or a
    // body is kept, what is not kept is removed, and a success is stamped with its times.
    void closeBody();
    int32_t redirectCompletion(long responseStatus);
    int32_t keepBody();
    void stampResponseTimes();
    // Where a redirect leads: false when it must not be followed.
    bool followLocation(long responseStatus);

    bool moveTempFile_ = false;
    bool saveRecord_ = false;

    Network& network_;
    std::unique_ptr<RequestInfo> request_;
    std::unique_ptr<IUrlRequestListener> listener_;
    uint64_t serial_;
    bool async_;
};

} // namespace tolvan
