/*
 * Runs HTTP transfers on a dedicated thread: commands queue under a mutex, the thread's loop takes
 * them in batches, and its worker turns a started task into a configured curl handle. Curl's
 * callbacks feed headers and body into the task and flag why a transfer was cut short; the step
 * that ends a transfer reads those flags, picks the result and reports it. Paused transfers keep
 * their handle and byte count, so a plain body can continue with a range request. Commands are
 * ignored until the transfers are opened, and closing joins the thread before the curl handles are
 * freed.
 */
#include "runtime/io/NetworkTransfers.h"

#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "base/PercentEncoding.h"
#include "base/RuntimeLog.h"
#include "base/UrlHost.h"
#include "runtime/io/HttpTask.h"

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace tolvan {
namespace {

using Clock = std::chrono::steady_clock;

// A request without a time-out of its own waits a day, as the platform's sessions did.
constexpr uint32_t DayMs = 86400u * 1000u;

// curl_global_init has to run before other curl use; call_once runs it for whichever instance is
// built first and makes a second thread wait until it is done.
void ensureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Returns the first matching header's value without surrounding blanks or line end. For the name
// "Content-Range", the line "Content-Range: bytes 5-9/10" has its colon at index 13, so the result
// is "bytes 5-9/10".
std::string headerValue(const std::vector<std::string>& lines, const char* name)
{
    const size_t length = strlen(name);
    for (const auto& line : lines) {
        if (line.size() > length && strncasecmp(line.c_str(), name, length) == 0 && line[length] == ':') {
            size_t start = line.find_first_not_of(" \t", length + 1);
            size_t end = line.find_last_not_of("\r\n \t");
            return start == std::string::npos || end < start ? std::string() : line.substr(start, end - start + 1);
        }
    }
    return {};
}

// One transfer of one task: the curl handle and what the network thread keeps about it.
struct CurlTransfer {
    HttpTask* task = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string url;
    std::vector<std::string> baseHeaders;
    std::vector<std::string> responseLines;
    // Bytes handed to the task, counted after decoding; for a body without content coding this is
    // also the offset a resume asks for.
    int64_t loadedLength = 0;
    int64_t contentLength = 0;
    // Status of the response whose body the task is given. A matching 206 leaves it as it was, so
    // a resumed 200 still reports 200.
    long code = 0;
    int64_t rangeStart = 0;
    bool discardBody = false;
    bool encoded = false;
    bool restartFromScratch = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool setsCookies = false;
    int64_t bodyLimit = 0;
    uint32_t timeoutMs = DayMs;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list and the form, which
    // curl does not copy.
    ~CurlTransfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        if (mime)
            curl_mime_free(mime);
    }

    bool resumable() const
    {
        const int32_t kind = task->request().kind;
        return kind != RequestInfo::Post && kind != RequestInfo::Put && kind != RequestInfo::Upload;
    }

    // curl keeps the list pointer without copying, so after the old list is freed the new one must
    // be set before the handle runs again. Call it while the handle is outside the multi handle,
    // as configure, resumeAll and finished do.
    void setHeaderList(const std::string& extra)
    {
        curl_slist_free_all(headers);
        headers = nullptr;
        for (const auto& line : baseHeaders)
            headers = curl_slist_append(headers, line.c_str());
        if (!extra.empty())
            headers = curl_slist_append(headers, extra.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }

    void endOfHeaders();
};

// curl passes one header line per call, without a terminating zero, so the length bounds the copy.
// Returning a count other than the one given makes curl abort the transfer.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<CurlTransfer*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    transfer->lastActivity = Clock::now();
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->responseLines.clear();
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        transfer->endOfHeaders();
        // Returning 0 ends this attempt before its body arrives; finished sees restartFromScratch
        // and sends the request anew.
        return transfer->restartFromScratch ? 0 : length;
    }
    // Redirects set cookies too (a login that answers with a redirect): any response counts.
    if (strncasecmp(line.c_str(), "Set-Cookie:", 11) == 0)
        transfer->setsCookies = true;
    transfer->responseLines.push_back(std::move(line));
    return length;
}

// Decides at the blank line after the headers what the coming body is: a continuation of the held
// bytes, a fresh body, or a piece to refuse. The fields set here steer onBody, which curl calls
// later.
void CurlTransfer::endOfHeaders()
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx answer has no body; the final response follows with headers of its own.
    if (status < 200) {
        responseLines.clear();
        return;
    }
    if (rangeStart > 0) {
        // A resumed transfer appends only what continues the bytes we hold.
        char expected[48];
        snprintf(expected, sizeof expected, "bytes %" PRId64 "-", rangeStart);
        // With 1000 bytes held, "bytes 1000-1999/2000" begins with "bytes 1000-" and is appended.
        // The dash keeps an offset of 10000 from passing for 1000. Status, headers and length stay
        // those of the first response.
        if (status == 206 && headerValue(responseLines, "Content-Range").rfind(expected, 0) == 0) {
            responseLines.clear();
            return;
        }
        // The answer does not continue what is held, so the task's body and the count go back to
        // the start together; otherwise new bytes would land behind old ones.
        task->restartBody();
        loadedLength = 0;
        rangeStart = 0;
        if (status == 206) {
            // Some other piece: ask again for the whole.
            restartFromScratch = true;
            return;
        }
    }
    code = status;
    task->responseHeaders.clear();
    for (const auto& header : responseLines)
        task->responseHeaders.parseLine(header);
    responseLines.clear();
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    contentLength = length > 0 ? length : 0;
    std::string encoding = task->responseHeaders.getValue("Content-Encoding", true);
    // With a content coding the announced length counts coded bytes while onBody counts decoded
    // ones, so the two cannot be compared.
    encoded = !encoding.empty() && encoding != "identity";
    // The page sent along with a redirect is not the body asked for, so it is read and dropped.
    // Without a Location the body is kept.
    discardBody = isRedirect(status) && !task->responseHeaders.location().empty();
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<CurlTransfer*>(user);
    const size_t length = size * count;
    transfer->lastActivity = Clock::now();
    if (transfer->discardBody)
        return length;
    // Counted as delivered, so a small compressed body that inflates past the cap fails too.
    if (transfer->loadedLength + int64_t(length) > transfer->bodyLimit
        || (!transfer->encoded && transfer->contentLength > transfer->bodyLimit)) {
        // The flag lets finished tell this abort from a failed write by the task, as both reach
        // curl as a short return. With a limit of 100 and 90 loaded, a block of 10 passes and one
        // of 11 stops.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->loadedLength += int64_t(length);
    transfer->task->writeData(reinterpret_cast<const uint8_t*>(data), length, transfer->contentLength);
    return transfer->task->writeFailed ? 0 : length;
}

// The time-out counts from the last sign of life, so a large download on a slow line is
// not cut off while data still flows.
int onTransferInfo(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<CurlTransfer*>(user);
    const auto now = Clock::now();
    if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
        transfer->lastDown = downloaded;
        transfer->lastUp = uploaded;
        transfer->lastActivity = now;
    }
    if (now - transfer->lastActivity > std::chrono::milliseconds(transfer->timeoutMs)) {
        // A nonzero return makes curl abort with its callback error, so finished needs the flag to
        // report TimedOut rather than Failed.
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

// A number as a form carries it, the way a script's String(number) writes it: 3 is "3",
// 0.5 is "0.5", never "3.000000".
std::string formNumberText(const rapidjson::Value& number)
{
    // Integers are tried first so that large ones keep their digits: 9007199254740993 would turn
    // into 9007199254740992 as a double.
    if (number.IsInt64())
        return std::to_string(number.GetInt64());
    if (number.IsUint64())
        return std::to_string(number.GetUint64());
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, number.GetDouble());
    return std::string(text, written.ptr);
}

// Turns a JSON object into form parts, one per usable member: {"id":7,"ok":true,"tags":[1]} gives
// id=7 and ok=true. Nulls, arrays and nested objects are skipped, and a body that is not a JSON
// object adds nothing.
void addFormFields(curl_mime* mime, const ByteBuffer& body)
{
    if (body.empty())
        return;
    std::string_view text = body.view();
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return;
    for (const auto& member : document.GetObject()) {
        std::string value;
        if (member.value.IsString())
            value.assign(member.value.GetString(), member.value.GetStringLength());
        else if (member.value.IsNumber())
            value = formNumberText(member.value);
        else if (member.value.IsBool())
            value = member.value.GetBool() ? "true" : "false";
        else
            continue;
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, member.name.GetString());
        curl_mime_data(part, value.data(), value.size());
    }
}

// What every transfer sets: where it goes, what it may follow and trust, its time-out, the
// callbacks that feed the task, and the game's one cookie store.
void setCommonOptions(CurlTransfer& transfer, const TransferSettings& settings, CURLSH* share)
{
    // curl keeps the raw addresses of the transfer and its error buffer, so the transfer must stay
    // at one place in memory until the handle is freed; holding it by unique_ptr gives that.
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirect ends the transfer as an answer of its own: a 302 with a Location is reported as
    // Succeeded with status 302.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(transfer.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // Without this curl would not call onTransferInfo, and the silence time-out would not be
    // checked.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    // One cookie store for every request of the game, as the platform's default session.
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (!settings.userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
}

// The request's own header lines as curl takes them, then the ones every request carries.
std::vector<std::string> headerLinesFor(const RequestInfo& request, const TransferSettings& settings)
{
    std::vector<std::string> lines;
    bool namesLanguage = false;
    for (const auto& line : request.headerLines) {
        // Split at the first colon, so "X-Time: 10:30" keeps the value "10:30"; a line without a
        // colon is dropped.
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        auto trim = [](std::string& text) {
            size_t start = text.find_first_not_of(" \t");
            size_t end = text.find_last_not_of(" \t");
            text = start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
        };
        trim(name);
        trim(value);
        if (name.empty())
            continue;
        namesLanguage = namesLanguage || strcasecmp(name.c_str(), "Accept-Language") == 0;
        // curl sends "Name;" as a header with an empty value.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!namesLanguage && !settings.acceptLanguage.empty())
        lines.push_back("Accept-Language: " + settings.acceptLanguage);
    // A name with nothing after the colon tells curl to leave that header out, so a large POST
    // does not wait for a 100 Continue before sending its body.
    lines.push_back("Expect:");
    return lines;
}

// The method, and the body or form it sends.
void setMethodAndBody(CurlTransfer& transfer, const RequestInfo& request)
{
    CURL* easy = transfer.easy;
    switch (request.kind) {
    case RequestInfo::Head:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case RequestInfo::Post:
    case RequestInfo::Put:
        // The post fields below make curl send a POST with a body; the custom request swaps just
        // the method word to PUT.
        if (request.kind == RequestInfo::Put)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        else
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size is given apart, so a body may contain zero bytes. curl keeps the pointer
        // without copying, so the request's body must stay unchanged until the transfer is gone.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        break;
    case RequestInfo::Upload: {
        // The file as a multipart form field, beside the form data's own fields.
        transfer.mime = curl_mime_init(easy);
        addFormFields(transfer.mime, request.body);
        curl_mimepart* part = curl_mime_addpart(transfer.mime);
        curl_mime_name(part, request.formFieldName.empty() ? "file" : request.formFieldName.c_str());
        // curl reads the file while sending, so it has to stay in place until the upload ends; the
        // last path component goes out as the file name.
        curl_mime_filedata(part, request.targetPath.c_str());
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
        break;
    }
    case RequestInfo::Other:
        if (!request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        // The method was checked as a token when the request was made.
        if (!request.method.empty())
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        break;
    default:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    }
}

// The URL as curl is given it, its host named as every way out names it, or none when the
// host or the port that curl would read from it may not be named to a peer. A URL curl cannot
// read at all goes as it is, for curl to fail with its own error.
std::optional<std::string> urlForTransfer(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed {curl_url(), &curl_url_cleanup};
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return url;
    // Yields none when the URL lacks that part, so a URL without a port skips the port check
    // below.
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK)
            return std::nullopt;
        std::string copy = text;
        curl_free(text);
        return copy;
    };
    // curl hands the host over with its escapes decoded, an IPv6 address in brackets and its
    // zone apart: a zone could name anything.
    std::optional<std::string> host = part(CURLUPART_HOST);
    if (!host || part(CURLUPART_ZONEID))
        return std::nullopt;
    const bool bracketed = host->size() > 2 && host->front() == '[' && host->back() == ']';
    const std::string bare = bracketed ? host->substr(1, host->size() - 2) : *host;
    const std::optional<std::string> name = UrlHost::forWire(bare);
    const std::optional<std::string> port = part(CURLUPART_PORT);
    if (!name || (port && !UrlHost::portAllowed(std::strtol(port->c_str(), nullptr, 10))))
        return std::nullopt;
    if (*name == bare)
        return url;
    // A name in another script, or in capitals: curl's own mapping to ASCII is not the
    // socket's, so it is given the name the socket would connect to.
    if (curl_url_set(parsed.get(), CURLUPART_HOST, name->c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return part(CURLUPART_URL);
}

// Builds the curl handle for one task, or returns null when the URL is refused or curl gives no
// handle; Worker::start reports both as Failed. The host check comes first, so a refused request
// costs no handle.
std::unique_ptr<CurlTransfer> configure(HttpTask& task, const TransferSettings& settings, CURLSH* share)
{
    auto transfer = std::make_unique<CurlTransfer>();
    transfer->task = &task;
    const RequestInfo& request = task.request();
    std::optional<std::string> url = urlForTransfer(percentEncode(request.url, PercentKeep::Url));
    if (!url) {
        runtimeLog(LogLevel::Error, "request refused: the URL's host or port may not be named");
        return nullptr;
    }
    transfer->easy = curl_easy_init();
    if (!transfer->easy)
        return nullptr;
    transfer->url = std::move(*url);
    transfer->timeoutMs = request.timeoutMs ? request.timeoutMs : DayMs;
    // The cap depends on where the body goes: with the default settings, 2 GiB into a file and 256
    // MiB in memory.
    transfer->bodyLimit = task.writesToFile() ? settings.maxDownloadBytes : settings.maxMemoryBodyBytes;
    setCommonOptions(*transfer, settings, share);
    transfer->baseHeaders = headerLinesFor(request, settings);
    transfer->setHeaderList({});
    setMethodAndBody(*transfer, request);
    return transfer;
}

} // namespace

// The network thread's side. open fills it before the thread exists and close takes it down after
// the join, so its members need no mutex.
struct NetworkTransfers::Worker {
    CURLM* multi = nullptr;
    // Only the network thread uses the handles: the share needs no locks.
    CURLSH* share = nullptr;
    TransferSettings settings;
    // A task's transfer is in at most one of the two maps: active ones are also in the multi
    // handle, paused ones are not.
    std::map<HttpTask*, std::unique_ptr<CurlTransfer>> active;
    std::map<HttpTask*, std::unique_ptr<CurlTransfer>> paused;

    // The stored cookies, without the session cookies of an earlier run (expiry 0): those
    // ended with it, as a browser's do.
    void loadCookies()
    {
        if (settings.cookieFile.empty())
            return;
        ByteBuffer stored = readFileBytes(settings.cookieFile);
        // Cookies reach the shared store through an easy handle, so a temporary one is attached to
        // the share; they stay there after it is freed.
        CURL* easy = curl_easy_init();
        if (!easy)
            return;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        std::string_view text = stored.view();
        while (!text.empty()) {
            const size_t end = std::min(text.find('\n'), text.size());
            std::string line(text.substr(0, end));
            text.remove_prefix(std::min(end + 1, text.size()));
            // Finds the fifth tab-separated field of a cookie line. The order is domain, flag,
            // path, secure, expiry, name, value, so after four tabs the position is at the expiry,
            // and "0" followed by a tab marks a session cookie. Lines with fewer tabs are skipped.
            size_t tabs = 0, at = 0;
            while (tabs < 4 && (at = line.find('\t', at)) != std::string::npos) {
                ++tabs;
                ++at;
            }
            if (tabs == 4 && line.compare(at, 2, "0\t") != 0)
                curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
        }
        curl_easy_cleanup(easy);
    }

    // Rewrites the whole file from the shared store, so the list read through this one handle also
    // holds cookies set by other transfers.
    void saveCookies(CURL* easy)
    {
        if (settings.cookieFile.empty())
            return;
        curl_slist* cookies = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &cookies) != CURLE_OK)
            return;
        std::string text;
        for (curl_slist* item = cookies; item; item = item->next) {
            text += item->data;
            text += '\n';
        }
        curl_slist_free_all(cookies);
        const size_t slash = settings.cookieFile.rfind('/');
        if (slash != std::string::npos)
            makeDirectories(settings.cookieFile.substr(0, slash));
        if (!writeFileBytes(settings.cookieFile, text.data(), text.size()))
            runtimeLog(LogLevel::Error, "cookies could not be saved");
    }

    void add(std::unique_ptr<CurlTransfer> transfer)
    {
        // Restarts the silence clock, so time spent paused does not count towards the time-out.
        transfer->lastActivity = Clock::now();
        curl_multi_add_handle(multi, transfer->easy);
        HttpTask* task = transfer->task;
        active[task] = std::move(transfer);
    }

    void start(HttpTask& task)
    {
        std::unique_ptr<CurlTransfer> transfer = configure(task, settings, share);
        if (!transfer) {
            task.complete(HttpTask::Failed, 0);
            return;
        }
        add(std::move(transfer));
    }

    // Taking a handle out of the multi handle stops its transfer, while the transfer object keeps
    // the headers and byte count that resumeAll needs.
    void pauseAll()
    {
        for (auto it = active.begin(); it != active.end();) {
            if (!it->second->resumable()) {
                ++it;
                continue;
            }
            curl_multi_remove_handle(multi, it->second->easy);
            paused[it->first] = std::move(it->second);
            it = active.erase(it);
        }
    }

    void resumeAll()
    {
        for (auto& [task, transfer] : paused) {
            std::string ifRange;
            if (transfer->loadedLength > 0 && !transfer->encoded) {
                // Ask for the rest, of this very entity: a changed one comes back whole.
                transfer->rangeStart = transfer->loadedLength;
                // After 1000 plain bytes this asks for "1000-", and endOfHeaders checks that the
                // answer really starts there.
                std::string range = std::to_string(transfer->rangeStart) + "-";
                curl_easy_setopt(transfer->easy, CURLOPT_RANGE, range.c_str());
                std::string etag = task->responseHeaders.getValue("ETag");
                std::string modified = task->responseHeaders.getValue("Last-Modified");
                // A weak tag, marked W/, may not be used in If-Range, so the modification date
                // takes its place.
                if (!etag.empty() && etag.rfind("W/", 0) != 0)
                    ifRange = "If-Range: " + etag;
                else if (!modified.empty())
                    ifRange = "If-Range: " + modified;
            } else {
                // Either nothing has arrived or the count is of decoded bytes, which is no offset
                // into the coded body, so the download begins again.
                task->restartBody();
                transfer->loadedLength = 0;
                transfer->rangeStart = 0;
                curl_easy_setopt(transfer->easy, CURLOPT_RANGE, nullptr);
            }
            transfer->setHeaderList(ifRange);
            add(std::move(transfer));
        }
        paused.clear();
    }

    // Erasing the transfer frees its curl handle, so its callbacks cannot reach the task
    // afterwards. The handle leaves the multi handle before it is freed, as curl requires.
    void cancel(HttpTask* task)
    {
        if (auto it = active.find(task); it != active.end()) {
            curl_multi_remove_handle(multi, it->second->easy);
            active.erase(it);
        }
        paused.erase(task);
    }

    void cancelAll()
    {
        for (auto& [task, transfer] : active)
            curl_multi_remove_handle(multi, transfer->easy);
        active.clear();
        paused.clear();
    }

    // Settles one ended handle: sends it again if its headers were refused, or else works out the
    // result code and reports to the task.
    void finished(CURL* easy, CURLcode result)
    {
        CurlTransfer* done = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &done);
        auto it = done ? active.find(done->task) : active.end();
        if (it == active.end())
            return;
        CurlTransfer& transfer = *it->second;
        curl_multi_remove_handle(multi, easy);
        if (transfer.restartFromScratch) {
            transfer.restartFromScratch = false;
            // The range goes, and If-Range with it, so the second request asks for the whole body.
            // The transfer stays in the active map meanwhile.
            curl_easy_setopt(easy, CURLOPT_RANGE, nullptr);
            transfer.setHeaderList({});
            curl_multi_add_handle(multi, easy);
            transfer.lastActivity = Clock::now();
            return;
        }
        long status = transfer.code;
        if (!status && result == CURLE_OK)
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        int code = HttpTask::Succeeded;
        // Has to happen while the easy handle still exists. It covers failed transfers as well,
        // since they may have set cookies before failing.
        if (transfer.setsCookies)
            saveCookies(easy);
        // The order matters: a time-out or an oversized body also leaves a curl error in the
        // result, so the specific flags are tested before the general error. A 404 comes with
        // CURLE_OK and is Failed by its status.
        if (transfer.timedOut || result == CURLE_OPERATION_TIMEDOUT) {
            code = HttpTask::TimedOut;
        } else if (transfer.tooLarge) {
            runtimeLog(LogLevel::Error, "response of %s is larger than %" PRId64 " bytes", urlForLog(transfer.url).c_str(),
                       transfer.bodyLimit);
            code = HttpTask::Failed;
        } else if (result != CURLE_OK) {
            runtimeLog(LogLevel::Info, "transfer of %s failed: %s", urlForLog(transfer.url).c_str(),
                       transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result));
            code = HttpTask::Failed;
        } else if (status >= 400) {
            code = HttpTask::Failed;
        }
        HttpTask* task = transfer.task;
        // The transfer lets go of the task before the task reports: the main thread may
        // delete it as soon as the completion is posted.
        active.erase(it);
        task->complete(code, status);
    }
};

NetworkTransfers::NetworkTransfers() : worker_(std::make_unique<Worker>()) { ensureCurlGlobal(); }

NetworkTransfers::~NetworkTransfers() { close(); }

// Sets everything up before the thread starts, so the worker needs no lock. The share has to exist
// before loadCookies attaches to it. A call while already running changes nothing, its settings
// included.
void NetworkTransfers::open(const TransferSettings& settings)
{
    if (running_)
        return;
    worker_->settings = settings;
    worker_->share = curl_share_init();
    curl_share_setopt(worker_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    worker_->loadCookies();
    worker_->multi = curl_multi_init();
    // A few connections per host, as the platform's sessions keep: more transfers wait
    // their turn instead of flooding the game's server.
    curl_multi_setopt(worker_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    quit_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

// Stops the thread first, then frees what it used in the order easy handles, multi handle, share.
// Tasks still in transfer are dropped without complete being called. Afterwards open may be called
// again.
void NetworkTransfers::close()
{
    if (!running_)
        return;
    running_ = false;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    // Cuts the poll in run short, so the join need not wait up to a second for it.
    curl_multi_wakeup(worker_->multi);
    thread_.join();
    worker_->cancelAll();
    curl_multi_cleanup(worker_->multi);
    worker_->multi = nullptr;
    // After the last easy handle that used it is gone.
    curl_share_cleanup(worker_->share);
    worker_->share = nullptr;
    std::lock_guard lock(mutex_);
    // Commands the thread did not reach are thrown away and counted as processed.
    commands_.clear();
    processed_ = sent_;
    done_.notify_all();
}

// Numbers are handed out under the lock that guards the queue, so queue order and sequence order
// agree, which waitFor relies on.
uint64_t NetworkTransfers::send(Command command)
{
    uint64_t sequence = 0;
    {
        std::lock_guard lock(mutex_);
        command.sequence = sequence = ++sent_;
        commands_.push_back(command);
    }
    // May be called from another thread, and curl remembers it if the poll has not begun yet, so a
    // new command does not sit out a full poll.
    curl_multi_wakeup(worker_->multi);
    return sequence;
}

// Returns once the network thread has carried out that command: with 5, 6 and 7 in one batch,
// processed_ becomes 7 and a wait for 6 ends. Called on the network thread it would block run
// itself.
void NetworkTransfers::waitFor(uint64_t sequence)
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return processed_ >= sequence || quit_; });
}

void NetworkTransfers::start(HttpTask& task)
{
    if (!running_)
        return;
    if (!task.prepare()) {
        // A failed preparation is reported on the calling thread, before start returns.
        task.complete(HttpTask::Failed, 0);
        return;
    }
    send({Command::Start, &task});
}

void NetworkTransfers::pauseAll()
{
    if (running_)
        send({Command::PauseAll});
}

void NetworkTransfers::resumeAll()
{
    if (running_)
        send({Command::ResumeAll});
}

void NetworkTransfers::cancel(HttpTask& task)
{
    if (running_)
        waitFor(send({Command::Cancel, &task}));
}

void NetworkTransfers::cancelAll()
{
    if (running_)
        waitFor(send({Command::CancelAll}));
}

// One round carries out the commands in the order they were sent, lets curl move data, settles
// ended transfers and then sleeps until there is activity, a wake-up or the poll's time limit.
void NetworkTransfers::run()
{
    for (;;) {
        std::deque<Command> batch;
        {
            std::lock_guard lock(mutex_);
            if (quit_)
                break;
            // Swapping empties the queue at once, so senders are not held up by the lock while the
            // commands run.
            batch.swap(commands_);
        }
        for (const Command& command : batch) {
            switch (command.type) {
            case Command::Start: worker_->start(*command.task); break;
            case Command::PauseAll: worker_->pauseAll(); break;
            case Command::ResumeAll: worker_->resumeAll(); break;
            case Command::Cancel: worker_->cancel(command.task); break;
            case Command::CancelAll: worker_->cancelAll(); break;
            }
        }
        if (!batch.empty()) {
            std::lock_guard lock(mutex_);
            // Raised after the whole batch has run: setting it earlier would let cancel return
            // while the task was still in use.
            processed_ = batch.back().sequence;
            done_.notify_all();
        }
        int runningHandles = 0;
        curl_multi_perform(worker_->multi, &runningHandles);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(worker_->multi, &left))
            if (message->msg == CURLMSG_DONE)
                worker_->finished(message->easy_handle, message->data.result);
        // While transfers run, wake often enough to check their time-outs.
        curl_multi_poll(worker_->multi, nullptr, 0, worker_->active.empty() ? 1000 : 50, nullptr);
    }
}

} // namespace tolvan
