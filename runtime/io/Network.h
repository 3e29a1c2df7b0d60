#pragma once
// The runtime's HTTP client. Every request of the runtime goes through it: resource loads
// pass the resolver and the HTTP cache (a fresh copy answers at once, a stale one makes
// the request conditional, a download goes to a temporary file and then into place),
// other requests keep their body in memory. Requests are made on the main thread and their
// listeners are called there; transfers run on the network thread of NetworkTransfers.

#include "base/HandleTable.h"
#include "runtime/io/IUrlRequestListener.h"
#include "runtime/io/NetworkTransfers.h"
#include "runtime/io/RequestInfo.h"
#include "runtime/io/ResourceResolver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvan {

class HttpTask;

// What the runtime context hands the Network from its options and its queues.
struct NetworkConfig {
    uint32_t defaultTimeoutMs = 0;   // option "defaultTimeout"
    std::string preloadPath;         // option "preloadPath"
    bool miniGameMode = false;       // option "runtime.mode" non-zero
    // Body caps, the cookie file and the header values; an empty user agent or language
    // takes the runtime's user agent and the language of the options.
    TransferSettings transfer;
    // The main-thread queue; MainThread::post when empty.
    std::function<void(std::function<void()>)> postToMain;
    // The FPS panel's on-screen log (text, type), beside the runtime log.
    std::function<void(const std::string&, int)> screenLog;
};

class Network {
public:
    explicit Network(NetworkConfig config = {});
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    void init();
    void pause();
    void resume();
    // Cancels every request (their listeners hear nothing more) and resets the resolver.
    void stop();

    // Answer the request id, or -1 when the answer comes from a local file. The listener
    // is deleted after its final call.
    int32_t addNetworkRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener);
    // Returns after the listener got its final call, on this thread; answers -1.
    int32_t addSyncNetworkRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener);
    // Stops the request with that id at once; its listener hears the abort and nothing else.
    void abortRequest(int32_t id);

    // The cookie file of the game's requests under the app's Library, where the platform
    // keeps its session's cookies; emptied with the game cache.
    static std::string cookieFileIn(const std::string& libraryDir) { return libraryDir + "/Cookies/cookies.txt"; }

    ResourceResolver& resolver() { return resolver_; }
    uint32_t defaultTimeoutMs() const { return config_.defaultTimeoutMs; }
    bool isRunning() const { return transfers_.running(); }
    size_t pendingRequestCount() const { return tasks_.size(); }

    // What a running task reports (network thread): its headers and progress go to the
    // listener of an asynchronous request, its end to the finish step on the main thread
    // or to the waiting synchronous caller. Work queued for a task that is gone by then, or
    // for a Network that stopped, is dropped.
    void taskHeaders(HttpTask& task);
    void taskProgress(HttpTask& task);
    void taskCompleted(HttpTask& task);

private:
    int32_t addRequest(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener, bool async);
    void post(uint64_t serial, std::function<void(Network&, HttpTask&)> step);
    void postToListener(uint64_t serial, std::function<void(IUrlRequestListener&)> call);
    void postFinish(uint64_t serial, int code);
    HttpTask* findTask(uint64_t serial);
    void followRedirect(HttpTask& task);
    // The finish step: a redirect goes on, anything else is settled, told to its listener
    // and deleted.
    void finishRequest(uint64_t serial, int code);
    // Puts the body in place (or drops it for an abort); the code the listener hears.
    int settle(HttpTask& task, int code);
    void tellListener(IUrlRequestListener& listener, HttpTask& task, int code);
    void deleteTask(uint64_t serial);
    void deleteAllTasks();
    // Tasks taken out while a listener runs are freed only after it has returned: the
    // listener may belong to one of them, and a script may stop the Network from inside.
    void retire(std::vector<std::unique_ptr<HttpTask>> tasks);
    void postToMain(std::function<void()> step);
    void screenLog(const std::string& text);

    NetworkConfig config_;
    ResourceResolver resolver_;
    NetworkTransfers transfers_;
    HandleTable requestTable_;
    std::map<uint64_t, std::unique_ptr<HttpTask>> tasks_;
    uint64_t nextSerial_ = 1;
    int listenerDepth_ = 0;
    // Queued steps hold a weak reference: they find it expired once the Network is gone.
    std::shared_ptr<Network*> self_;
    std::mutex mutex_;
    std::condition_variable condition_;
};

} // namespace tolvan
