/*
 * Runs HTTP transfers with libcurl, either on the client's worker thread or blocking on the
 * caller's. send queues a Transfer and wakes the worker, which configures it, drives it in one
 * multi handle, fills in the response and posts the completion to the main thread. There the live
 * map decides whether the completion still runs, so cancel and shutdown take ids out of it.
 * Blocking sends use a multi handle of their own but share the transport check, configure and
 * finish. Shutdown is for good: nothing here clears its flag.
 */
#include "platform/HttpClient.h"

#include "platform/BuildSettings.h"
#include "platform/MainThread.h"

#include <curl/curl.h>
#include <glib.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <thread>

namespace tolvan {

// Names compare without regard to case and the first match wins, so of a header sent several times
// only the first value is seen.
std::string HttpResponse::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

namespace {

// Both the client's constructor and sendBlocking come through here, perhaps on different threads;
// call_once makes the later ones wait until libcurl is ready.
void ensureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer: the easy handle, its header list and what it gathers.
struct Transfer {
    // Stays 0 for a blocking send, which is never looked up by id.
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectToList = nullptr;
    HttpRequest request;
    HttpResponse response;
    HttpClient::Completion completion;
    // libcurl writes into this buffer during the transfer, so it has to live as long as the easy
    // handle.
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer()
    {
        // The easy handle goes first because it still points at the two lists. It must already be
        // out of its multi handle; each owner removes it before the Transfer dies.
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        curl_slist_free_all(connectToList);
    }
};

// Called once per chunk as data arrives. Returning anything but the number of bytes given would
// make libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
}

// libcurl calls this with one whole header line at a time, line end included and without a
// terminating zero.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    // A new status line (after a redirect or a 100 Continue) starts a new header set.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->response.headers.clear();
        return size * count;
    }
    size_t colon = line.find(':');
    // The blank line that closes the headers has no colon and is skipped here.
    if (colon == std::string::npos)
        return size * count;
    std::string key = line.substr(0, colon);
    size_t start = line.find_first_not_of(" \t", colon + 1);
    size_t end = line.find_last_not_of("\r\n \t");
    // "Name:  abc\r\n" gives the value "abc". With nothing after the colon there is no text to cut
    // out: start is npos, at which substr would throw, or it stands on the "\r", past end.
    std::string value = start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
    transfer->response.headers.emplace_back(std::move(key), std::move(value));
    return size * count;
}

bool hasScheme(const std::string& url, const char* scheme)
{
    return strncasecmp(url.c_str(), scheme, strlen(scheme)) == 0;
}

// Why a request may not go out (empty when it may). Requests that carry secrets need https
// unless the deployment allows plain http; that choice is logged once.
std::string transportRefusal(const HttpRequest& request)
{
    if (!request.requireHttps || hasScheme(request.url, "https://"))
        return {};
    // The setting opens the way for http alone; any other scheme is still refused for a request
    // that requires https.
    if (hasScheme(request.url, "http://") && HttpClient::plainHttpAllowed()) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            g_log("tolvan", G_LOG_LEVEL_WARNING,
                  "HttpClient: AllowPlainHttp is set: service requests carrying passwords and tokens go over plain http");
        });
        return {};
    }
    return "refused: this request carries secrets and goes over https only";
}

// libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" for an "address[:port]": the URL's
// host, on any port, is reached at the address, on its port or the URL's own. A redirect to
// another host connects to that host as usual.
std::string connectToEntry(const std::string& url, const std::string& address)
{
    std::string host;
    if (CURLU* parsed = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
            host = part;
        curl_free(part);
        curl_url_cleanup(parsed);
    }
    // Colons inside a bracketed IPv6 address are not port separators; only one after the "]" is.
    // For a URL on host "api", "box:8443" gives "api::box:8443", and "box" gives "api::box:",
    // whose empty port keeps the URL's own.
    const size_t bracket = address.rfind(']');
    const size_t colon = address.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    return host + "::" + (hasPort ? address : address + ":");
}

// Fills a new easy handle from transfer.request. libcurl keeps the Transfer's address and pointers
// into it, so the object must stay at the same place until the transfer is over; the queue
// therefore moves unique_ptrs and not Transfers.
void configure(Transfer& transfer)
{
    const HttpRequest& request = transfer.request;
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    // Redirects of a request that carries secrets stay on https as well.
    const char* protocols = request.requireHttps && !HttpClient::plainHttpAllowed() ? "https" : "http,https";
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // A longer chain of redirects fails the transfer, which finish reports as an error with status
    // 0.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate's name match the URL's host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A deployment whose services carry certificates of its own authority names that
    // authority's PEM file (the stand-in servers of the tests do); otherwise the system's.
    const std::string trusted = BuildSettings::get("TrustedCertificates");
    if (!trusted.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Limits the whole transfer, from name lookup to the last byte, not just the wait for a
    // connection.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    if (!request.connectTo.empty()) {
        transfer.connectToList = curl_slist_append(nullptr, connectToEntry(request.url, request.connectTo).c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer.connectToList);
    }
    for (const auto& [name, value] : request.headers)
        transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for small form posts.
    transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    // libcurl does not copy the list; it is freed in the Transfer's destructor.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    if (request.method == "GET") {
        // A body set on a GET request is not sent.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // Setting the post fields makes the request a POST; CUSTOMREQUEST replaces only the
        // method's name, so a PUT carries its body the same way.
        if (request.method == "POST")
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // The explicit size lets the body contain zero bytes; libcurl would otherwise measure it
        // as a C string. The body is not copied and is read from the request during the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
}

// Turns libcurl's result into the response's fields. A failed transfer ends with status 0 even if
// a status line had arrived, while headers and body gathered so far stay in place.
void finish(Transfer& transfer, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = int(status);
    // The time until the transfer began is set once the connection stood (and its TLS was
    // agreed): from then on the request was on its way.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // Worked out before the failure branches set the status to 0, so a reply that broke off
    // halfway still counts as sent.
    transfer.response.requestSent = pretransfer > 0 || status != 0;
    // BlockingRun::perform returns this code itself when shutdown ends a blocking send.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        transfer.response.error = "cancelled";
        transfer.response.status = 0;
    } else if (code != CURLE_OK) {
        // The buffer's text is more specific but can be empty; the general text for the code then
        // stands in.
        transfer.response.error = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
        transfer.response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        transfer.response.status = 0;
    }
}

// Blocking sends under way, so that shutdown reaches them: each runs its own multi handle,
// which shutdown wakes.
struct BlockingRuns {
    // Guards multis. The flag is atomic because sends and perform read it without the lock.
    std::mutex mutex;
    std::set<CURLM*> multis;
    std::atomic<bool> shutDown {false};
};

BlockingRuns& blockingRuns()
{
    static BlockingRuns* runs = new BlockingRuns; // never freed: worker threads may outlive statics
    return *runs;
}

class BlockingRun {
public:
    // Shutdown sets its flag and wakes the registered handles under this same lock. A run
    // registered before that is woken, and one registered after it finds the flag set at perform's
    // first check.
    explicit BlockingRun(CURL* easy) : easy_(easy), multi_(curl_multi_init())
    {
        BlockingRuns& runs = blockingRuns();
        std::lock_guard lock(runs.mutex);
        runs.multis.insert(multi_);
        curl_multi_add_handle(multi_, easy_);
    }
    ~BlockingRun()
    {
        BlockingRuns& runs = blockingRuns();
        {
            // Taken out of the set before the cleanup below, so shutdown cannot wake a handle that
            // is already freed.
            std::lock_guard lock(runs.mutex);
            runs.multis.erase(multi_);
        }
        curl_multi_remove_handle(multi_, easy_);
        curl_multi_cleanup(multi_);
    }
    BlockingRun(const BlockingRun&) = delete;
    BlockingRun& operator=(const BlockingRun&) = delete;

    // The transfer's result; CURLE_ABORTED_BY_CALLBACK when shutdown ended it.
    CURLcode perform()
    {
        // Each round checks for shutdown, moves the transfer on and then waits up to a second.
        // Socket activity, libcurl's own timers or a wakeup end the wait early.
        for (;;) {
            if (blockingRuns().shutDown)
                return CURLE_ABORTED_BY_CALLBACK;
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left))
                if (message->msg == CURLMSG_DONE)
                    return message->data.result;
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

private:
    CURL* easy_;
    CURLM* multi_;
};

} // namespace

// Shared by the callers and the worker. mutex guards incoming, cancelled and cancelEverything;
// liveMutex guards live; no code here holds both at once. While the worker runs, other threads use
// multi only for curl_multi_wakeup, which libcurl allows from any thread.
struct HttpClient::Impl {
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<uint64_t> cancelled;
    bool cancelEverything = false;
    std::atomic<uint64_t> nextId {1};
    std::atomic<bool> stopping {false};
    CURLM* multi = nullptr;
    std::thread thread;
    // Ids whose completion was cancelled after the transfer finished.
    std::shared_ptr<std::mutex> liveMutex = std::make_shared<std::mutex>();
    // Holds the ids sent and neither delivered nor cancelled; only the key's presence counts. It
    // is shared because a posted completion keeps its own reference and may run after the client
    // is gone.
    std::shared_ptr<std::map<uint64_t, bool>> live = std::make_shared<std::map<uint64_t, bool>>();

    void run()
    {
        // Belongs to the worker alone, so driving the transfers needs no lock.
        std::map<uint64_t, std::unique_ptr<Transfer>> active;
        while (!stopping) {
            {
                std::lock_guard lock(mutex);
                // New transfers are taken in before the cancellations, so one that was sent and
                // cancelled within the same round is found in active and dropped.
                while (!incoming.empty()) {
                    auto transfer = std::move(incoming.front());
                    incoming.pop_front();
                    configure(*transfer);
                    curl_multi_add_handle(multi, transfer->easy);
                    active[transfer->id] = std::move(transfer);
                }
                for (uint64_t id : cancelled) {
                    auto it = active.find(id);
                    if (it != active.end()) {
                        // The handle has to leave the multi before the erase, which destroys the
                        // Transfer and cleans the handle up.
                        curl_multi_remove_handle(multi, it->second->easy);
                        active.erase(it);
                    }
                }
                cancelled.clear();
                if (cancelEverything) {
                    for (auto& [id, transfer] : active)
                        curl_multi_remove_handle(multi, transfer->easy);
                    active.clear();
                    cancelEverything = false;
                }
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* done = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
                // Read before the handle is removed, since removing it makes the message invalid.
                CURLcode code = message->data.result;
                curl_multi_remove_handle(multi, message->easy_handle);
                auto it = active.find(done->id);
                if (it == active.end())
                    continue;
                std::unique_ptr<Transfer> transfer = std::move(it->second);
                active.erase(it);
                finish(*transfer, code);
                deliver(std::move(transfer));
            }
            // A wakeup that came before this call makes it return at once, so a request queued
            // since the lock was released does not wait out the second.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Transfers unfinished at the stop are dropped without their completions being called.
        for (auto& [id, transfer] : active)
            curl_multi_remove_handle(multi, transfer->easy);
    }

    // Called by the worker for finished transfers and by send for refused ones. The id is looked
    // up only when the posted function runs, so a cancel made after the post still holds the
    // completion back.
    void deliver(std::unique_ptr<Transfer> transfer)
    {
        uint64_t id = transfer->id;
        auto completion = std::move(transfer->completion);
        auto response = std::move(transfer->response);
        MainThread::post([liveMutex = liveMutex, live = live, id, completion = std::move(completion),
                          response = std::move(response)]() mutable {
            {
                std::lock_guard lock(*liveMutex);
                auto it = live->find(id);
                if (it == live->end())
                    return;
                live->erase(it);
            }
            // Runs with the lock released, so the completion may itself call send or cancel.
            if (completion)
                completion(std::move(response));
        });
    }
};

namespace {
// The shared client once made: shutdown reaches it without making one.
std::atomic<HttpClient*> sharedClient {nullptr};
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>())
{
    ensureCurlGlobal();
    // Made before the thread starts, because run uses it straight away.
    impl_->multi = curl_multi_init();
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    sharedClient = this;
}

HttpClient::~HttpClient()
{
    sharedClient = nullptr;
    // The flag is set before the wakeup, so the worker sees it when its wait ends. The multi
    // handle is cleaned up only after the join, when nothing uses it any more.
    impl_->stopping = true;
    curl_multi_wakeup(impl_->multi);
    if (impl_->thread.joinable())
        impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
}

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

uint64_t HttpClient::send(HttpRequest request, Completion completion)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->id = impl_->nextId++;
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    uint64_t id = transfer->id;
    {
        // Registered before the transfer can reach deliver, which drops the completion of an id it
        // does not find.
        std::lock_guard lock(*impl_->liveMutex);
        (*impl_->live)[id] = true;
    }
    if (blockingRuns().shutDown)
        return id; // never completes
    if (std::string refused = transportRefusal(transfer->request); !refused.empty()) {
        transfer->response.error = std::move(refused);
        // A refusal takes the same way back as a finished transfer, so it reaches the completion
        // as a response with an error and can still be cancelled.
        impl_->deliver(std::move(transfer));
        return id;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(impl_->multi);
    return id;
}

// Removing the id from live keeps the completion from starting, even one already posted; the
// second step makes the worker end the transfer itself. An id that is unknown or already delivered
// has no effect.
void HttpClient::cancel(uint64_t id)
{
    {
        std::lock_guard lock(*impl_->liveMutex);
        impl_->live->erase(id);
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->cancelled.push_back(id);
    }
    curl_multi_wakeup(impl_->multi);
}

// Holds the calling thread until the transfer ends, fails or is shut down. The Transfer can live
// on the stack because libcurl is finished with it before the function returns.
HttpResponse HttpClient::sendBlocking(const HttpRequest& request)
{
    ensureCurlGlobal();
    Transfer transfer;
    transfer.request = request;
    if (std::string refused = transportRefusal(request); !refused.empty()) {
        transfer.response.error = std::move(refused);
        return std::move(transfer.response);
    }
    if (blockingRuns().shutDown) {
        transfer.response.error = "cancelled";
        return std::move(transfer.response);
    }
    configure(transfer);
    // The temporary dies at the end of this statement, which takes the easy handle out of its
    // multi before finish reads it and the Transfer frees it.
    CURLcode code = BlockingRun(transfer.easy).perform();
    finish(transfer, code);
    return std::move(transfer.response);
}

// Ends the blocking sends first, then the shared client's work, without waiting for either. Those
// blocking sends return "cancelled", while completions not yet started are never called.
void HttpClient::shutdown()
{
    BlockingRuns& runs = blockingRuns();
    {
        std::lock_guard lock(runs.mutex);
        runs.shutDown = true;
        for (CURLM* multi : runs.multis)
            curl_multi_wakeup(multi);
    }
    HttpClient* client = sharedClient;
    if (!client)
        return;
    Impl* impl = client->impl_.get();
    {
        std::lock_guard lock(*impl->liveMutex);
        // Cleared ahead of the queue, so completions already posted to the main thread find no id
        // and do nothing.
        impl->live->clear();
    }
    {
        std::lock_guard lock(impl->mutex);
        impl->incoming.clear();
        impl->cancelEverything = true;
    }
    curl_multi_wakeup(impl->multi);
}

// Read anew at each call. Case does not matter, so "Yes" counts as "yes"; any value outside the
// three below, such as "on", means no.
bool HttpClient::plainHttpAllowed()
{
    std::string value = BuildSettings::get("AllowPlainHttp");
    for (char& c : value)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return value == "1" || value == "true" || value == "yes";
}

} // namespace tolvan
