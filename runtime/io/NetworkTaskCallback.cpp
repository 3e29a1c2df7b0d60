/*
 * Sorts a transfer's reports by mode: an asynchronous request has them queued for its listener by
 * serial, while a synchronous one skips them and has its caller woken at the end.
 */
#include "runtime/io/NetworkTaskCallback.h"

#include "runtime/io/HttpCache.h"
#include "runtime/io/HttpTask.h"
#include "runtime/io/Network.h"

namespace tolvan {

NetworkTaskCallback::NetworkTaskCallback(Network& network, std::unique_ptr<IUrlRequestListener> listener, bool async, uint64_t serial)
    : network_(network), listener_(std::move(listener)), async_(async), serial_(serial)
{
}

void NetworkTaskCallback::onHeader(const std::string& headerJson)
{
    // The task is found again by its serial on the main thread: by then it may be gone.
    if (async_)
        network_.postToListener(serial_, [headerJson](IUrlRequestListener& listener) { listener.onHeader(headerJson); });
}

// Written in both modes and straight on the calling thread, without going through the listener.
void NetworkTaskCallback::onSaveHeader(const std::string& localPath, const HttpResponseHeader& headers, long status)
{
    writeHeaderRecord(localPath, headers, status);
}

void NetworkTaskCallback::onProgress(int64_t expectedLength, int64_t bytesWritten)
{
    // The listener takes the written count first and the expected length second, the reverse of
    // the order here.
    if (async_)
        network_.postToListener(serial_, [=](IUrlRequestListener& listener) { listener.onProgress(bytesWritten, expectedLength); });
}

void NetworkTaskCallback::onComplete(int code, HttpTask& task)
{
    if (async_)
        network_.postFinish(task.serial(), code);
    else
        network_.wakeSynchronousCaller(task);
}

} // namespace tolvan
