#include "runtime/io/Network.h"

#include "base/ParsedUrl.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "platform/MainThread.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/io/HttpTask.h"
#include "runtime/io/NetworkReachability.h"

namespace tolvan {

Network::Network(NetworkConfig config) : config_(std::move(config)), self_(std::make_shared<Network*>(this))
{
    runtimeLog(LogLevel::Debug, "Network defaultTimeout: %u", config_.defaultTimeoutMs);
    resolver_.setMiniGameMode(config_.miniGameMode);
    TransferSettings& transfer = config_.transfer;
    const TransferSettings defaults;
    if (transfer.maxMemoryBodyBytes <= 0)
        transfer.maxMemoryBodyBytes = defaults.maxMemoryBodyBytes;
    if (transfer.maxDownloadBytes <= 0)
        transfer.maxDownloadBytes = defaults.maxDownloadBytes;
    if (transfer.userAgent.empty())
        transfer.userAgent = userAgent();
    if (transfer.acceptLanguage.empty()) {
        // The language navigator.language answers unless the options name the system's.
        transfer.acceptLanguage = RuntimeOptions::findOptionValue("systemLanguage").value_or("");
        // A header value must not break the header block.
        if (transfer.acceptLanguage.empty() || transfer.acceptLanguage.find_first_of("\r\n") != std::string::npos)
            transfer.acceptLanguage = "zh-CN";
    }
}

Network::~Network()
{
    // The network thread goes first: it reads self_ when it queues steps.
    transfers_.close();
    self_.reset();
    deleteAllTasks();
}

void Network::init()
{
    resolver_.setSearchDirectory(config_.preloadPath.empty() ? nullptr : config_.preloadPath.c_str());
    transfers_.open(config_.transfer);
}

void Network::pause() { transfers_.pauseAll(); }

void Network::resume() { transfers_.resumeAll(); }

void Network::stop()
{
    NetworkReachability::stopPlayerListener();
    transfers_.close();
    // Their listeners hear nothing more; steps still queued for them find nothing.
    deleteAllTasks();
    resolver_.reset();
}

void Network::abortRequest(int32_t id)
{
    if (id < 0)
        return;
    HttpTask* task = handleTableLookupAs<HttpTask>(requestTable_, uint32_t(id));
    if (!task || task->waiting)
        return;
    // The transfer stops for good; steps it already queued find no task and are dropped,
    // so the listener hears "abort" and nothing after it.
    transfers_.cancel(*task);
    finishRequest(task->serial(), HttpTask::Aborted);
}

int32_t Network::addNetworkRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener)
{
    return addRequest(std::move(request), std::move(listener), true);
}

int32_t Network::addSyncNetworkRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener)
{
    return addRequest(std::move(request), std::move(listener), false);
}

int32_t Network::addRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener, bool async)
{
    if (!request || !listener)
        return -1;
    if (request->timeoutMs == 0)
        request->timeoutMs = config_.defaultTimeoutMs;
    const uint64_t serial = nextSerial_++;
    auto owned = std::make_unique<HttpTask>(*this, std::move(request), std::move(listener), serial, async);
    HttpTask& task = *owned;
    task.id = handleTableAdd(requestTable_, &task);
    tasks_[serial] = std::move(owned);

    RequestInfo& info = task.request();
    info.url = resolver_.resolveUrl(info.url);
    // Refused before any file is named for it: the caller hears the error as for any
    // request that failed.
    const bool refused = info.url.empty() || (info.kind == RequestInfo::Other && !RequestInfo::isMethodToken(info.method));
    if (refused) {
        runtimeLog(LogLevel::Error, info.url.empty() ? "request refused: the URL resolves to nothing" : "request method refused");
        if (async)
            postFinish(serial, HttpTask::Failed);
        else
            finishRequest(serial, HttpTask::Failed);
        return -1;
    }
    bool answeredLocally = false;
    if (info.writesToFile() && info.targetPath.empty()) {
        ResolvedResource resolved;
        std::string redirect;
        resolver_.lookup(info.url, &resolved, &redirect);
        task.addConditionalHeaders(resolved.path);
        answeredLocally = resolved.kind != ResolvedResource::Download;
    }
    if (answeredLocally) {
        if (async)
            postFinish(serial, HttpTask::Succeeded);
        else
            finishRequest(serial, HttpTask::Succeeded);
        return -1;
    }
    if (async) {
        transfers_.start(task);
        return int32_t(task.id);
    }

    // A synchronous request: wait for each transfer, following redirects here, until the
    // request has its answer.
    for (;;) {
        if (!transfers_.running()) {
            // Stopped: no transfer will ever start, so the caller must not wait for one.
            finishRequest(serial, HttpTask::Failed);
            return -1;
        }
        task.waiting = true;
        transfers_.start(task);
        {
            std::unique_lock lock(mutex_);
            condition_.wait(lock, [&] { return !task.waiting; });
        }
        if (task.completionCode != HttpTask::Redirected)
            break;
        followRedirect(task);
    }
    finishRequest(serial, task.completionCode);
    return -1;
}

void Network::taskHeaders(HttpTask& task)
{
    // The task is found again by its serial on the main thread: by then it may be gone.
    if (task.async())
        postToListener(task.serial(), [headers = task.responseHeaders](IUrlRequestListener& listener) { listener.onHeader(headers); });
}

void Network::taskProgress(HttpTask& task)
{
    if (!task.async())
        return;
    const int64_t bytesWritten = task.bytesWritten;
    const int64_t expectedLength = task.expectedLength;
    postToListener(task.serial(), [=](IUrlRequestListener& listener) { listener.onProgress(bytesWritten, expectedLength); });
}

void Network::taskCompleted(HttpTask& task)
{
    if (task.async()) {
        postFinish(task.serial(), task.completionCode);
        return;
    }
    std::lock_guard lock(mutex_);
    task.waiting = false;
    condition_.notify_all();
}

HttpTask* Network::findTask(uint64_t serial)
{
    auto it = tasks_.find(serial);
    return it == tasks_.end() ? nullptr : it->second.get();
}

void Network::post(uint64_t serial, std::function<void(Network&, HttpTask&)> step)
{
    std::weak_ptr<Network*> alive = self_;
    postToMain([alive, serial, step = std::move(step)] {
        auto network = alive.lock();
        if (!network)
            return;
        Network& self = **network;
        // Held no longer than this check: expiry must show when the step deletes the Network.
        network.reset();
        if (HttpTask* task = self.findTask(serial)) {
            ++self.listenerDepth_;
            step(self, *task);
            if (alive.expired())
                return;
            --self.listenerDepth_;
        }
    });
}

void Network::postToMain(std::function<void()> step)
{
    if (config_.postToMain)
        config_.postToMain(std::move(step));
    else
        MainThread::post(std::move(step));
}

void Network::postToListener(uint64_t serial, std::function<void(IUrlRequestListener&)> call)
{
    post(serial, [call = std::move(call)](Network&, HttpTask& task) {
        auto& listener = task.listener();
        if (listener)
            call(*listener);
    });
}

void Network::postFinish(uint64_t serial, int code)
{
    post(serial, [code](Network& network, HttpTask& task) { network.finishRequest(task.serial(), code); });
}

void Network::followRedirect(HttpTask& task)
{
    // The redirect's own record (a permanent one is remembered) goes first.
    task.commit();
    // Only requests that go through the cache look the new URL up; an in-memory request
    // must not pick up another file's validators.
    if (task.writesToFile() && task.request().targetPath.empty()) {
        ResolvedResource resolved;
        resolver_.lookup(task.request().url, &resolved);
        task.addConditionalHeaders(resolved.path);
    }
}

void Network::screenLog(const std::string& text)
{
    runtimeLog(LogLevel::Error, "%s", text.c_str());
    if (config_.screenLog)
        config_.screenLog(text, 2);
}

void Network::finishRequest(uint64_t serial, int code)
{
    HttpTask* found = findTask(serial);
    if (!found)
        return;
    HttpTask& task = *found;
    if (code == HttpTask::Redirected) {
        followRedirect(task);
        transfers_.start(task);
        return;
    }
    code = settle(task, code);
    // The listener leaves the task before it is called: the script it calls may make new
    // requests, or stop and delete this Network.
    std::unique_ptr<IUrlRequestListener> listener = std::move(task.listener());
    std::weak_ptr<Network*> alive = self_;
    ++listenerDepth_;
    if (listener)
        tellListener(*listener, task, code);
    listener.reset();
    if (alive.expired())
        return;
    --listenerDepth_;
    deleteTask(serial);
}

int Network::settle(HttpTask& task, int code)
{
    if (code == HttpTask::Aborted)
        task.discardCommit();
    else if (!task.commit())
        code = HttpTask::Failed;
    return code;
}

void Network::tellListener(IUrlRequestListener& listener, HttpTask& task, int code)
{
    const RequestInfo& request = task.request();
    HttpResult result;
    result.kind = request.kind;
    result.url = request.url;
    result.path = task.localPath;
    result.status = long(task.status);
    switch (code) {
    case HttpTask::TimedOut:
        screenLog("Network Timeout: " + urlForLog(request.url));
        result.outcome = HttpResult::TimedOut;
        break;
    case HttpTask::Failed: {
        char text[64];
        snprintf(text, sizeof text, " Response Code: %ld", long(task.status));
        screenLog("Network Error: " + urlForLog(request.url) + text);
        result.outcome = HttpResult::Failed;
        break;
    }
    case HttpTask::Succeeded:
        result.outcome = HttpResult::Succeeded;
        if (result.inFile())
            resolver_.markCached(request.url);
        else
            result.body = task.responseData;
        result.asBytes = request.responseAsBytes != 0;
        break;
    case HttpTask::Aborted:
        result.outcome = HttpResult::Aborted;
        break;
    default:
        return;
    }
    listener.onFinish(result);
}

void Network::deleteTask(uint64_t serial)
{
    auto it = tasks_.find(serial);
    if (it == tasks_.end())
        return;
    handleTableRemove(requestTable_, it->second->id);
    std::vector<std::unique_ptr<HttpTask>> gone;
    gone.push_back(std::move(it->second));
    tasks_.erase(it);
    retire(std::move(gone));
}

void Network::deleteAllTasks()
{
    std::vector<std::unique_ptr<HttpTask>> gone;
    for (auto& [serial, task] : tasks_) {
        handleTableRemove(requestTable_, task->id);
        gone.push_back(std::move(task));
    }
    tasks_.clear();
    retire(std::move(gone));
}

void Network::retire(std::vector<std::unique_ptr<HttpTask>> tasks)
{
    if (listenerDepth_ == 0 || tasks.empty())
        return;
    auto later = std::make_shared<std::vector<std::unique_ptr<HttpTask>>>(std::move(tasks));
    postToMain([later] { later->clear(); });
}

} // namespace tolvan
