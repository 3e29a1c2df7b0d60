#include "runtime/io/HttpTask.h"

#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "base/RuntimeLog.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/Network.h"

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <unistd.h>

namespace tolvan {
namespace {

bool isConditionalLine(const std::string& line)
{
    return strncasecmp(line.c_str(), "If-Modified-Since:", 18) == 0 || strncasecmp(line.c_str(), "If-None-Match:", 14) == 0;
}

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool lineNames(const std::string& line, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const size_t length = strlen(name);
        if (line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), name, length) == 0)
            return true;
    }
    return false;
}

bool sameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

} // namespace

HttpTask::HttpTask(Network& network, std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlRequestListener> listener,
                   uint64_t serial, bool async)
    : network_(network), request_(std::move(request)), listener_(std::move(listener)), serial_(serial), async_(async)
{
    localPath = request_->targetPath;
}

HttpTask::~HttpTask()
{
    closeTempFile();
    discardCommit();
}

void HttpTask::closeTempFile()
{
    if (tempFile)
        fclose(tempFile);
    tempFile = nullptr;
}

void HttpTask::addConditionalHeaders(const std::string& path)
{
    if (!request_->targetPath.empty())
        return;
    localPath = path;
    auto& lines = request_->headerLines;
    std::erase_if(lines, isConditionalLine);
    CacheValidators validators = readCacheValidators(path);
    if (!validators.lastModified.empty())
        lines.push_back("If-Modified-Since: " + validators.lastModified);
    if (!validators.etag.empty())
        lines.push_back("If-None-Match: " + validators.etag);
}

bool HttpTask::prepare()
{
    discardCommit();
    status = 0;
    bytesWritten = 0;
    expectedLength = 0;
    writeFailed = false;
    responseData.clear();
    responseHeaders.clear();
    closeTempFile();
    if (!writesToFile())
        return true;
    // A request whose URL named no cache file has no place for its body, and a name built
    // from nothing would land in the process's working directory.
    if (!isAbsolutePath(localPath)) {
        writeFailed = true;
        return false;
    }
    // One temporary file per task: two loads of one URL at once must not write into the
    // same file. Each then moves its own whole file into place.
    tempPath = localPath + "#temp" + std::to_string(serial_);
    FileTool::ensureParentDirectory(tempPath);
    tempFile = openFile(tempPath.c_str(), "wb");
    if (!tempFile)
        runtimeLog(LogLevel::Error, "Could not create file: %s", tempPath.c_str());
    return true;
}

void HttpTask::handOutHeaders(int64_t totalLength)
{
    if (!headerPending)
        return;
    headerPending = false;
    network_.taskHeaders(*this);
    expectedLength = totalLength > 0 ? totalLength : 0;
}

void HttpTask::writeData(const uint8_t* bytes, size_t length, int64_t totalLength)
{
    handOutHeaders(totalLength);
    if (!writesToFile()) {
        responseData.insert(responseData.end(), bytes, bytes + length);
        return;
    }
    if (!tempFile) {
        writeFailed = true;
        return;
    }
    if (fwrite(bytes, 1, length, tempFile) != length) {
        writeFailed = true;
        return;
    }
    bytesWritten += int64_t(length);
    if (expectedLength > 0)
        network_.taskProgress(*this);
}

void HttpTask::restartBody()
{
    responseData.clear();
    bytesWritten = 0;
    writeFailed = false;
    if (tempFile) {
        fflush(tempFile);
        if (ftruncate(fileno(tempFile), 0) != 0)
            writeFailed = true;
        rewind(tempFile);
    }
}

void HttpTask::complete(int code, long responseStatus)
{
    const bool redirect = code == Succeeded && isRedirect(responseStatus);
    // A redirect's own headers are not the answer's: the final response hands out its own.
    // Without any response there are no headers to announce.
    if (!redirect && responseStatus > 0)
        handOutHeaders(0);
    status = responseStatus;
    closeBody();
    if (redirect)
        code = redirectCompletion(responseStatus);
    else if (code == Succeeded && (responseStatus == 200 || responseStatus == 206))
        code = keepBody();
    // Only a whole 200 or 206 body goes into the cache file; a 304 keeps the cached copy,
    // and other answers carry no body for it.
    if (writesToFile() && !moveTempFile_)
        FileTool::removeFile(tempPath);
    if (code == Succeeded || code == Redirected)
        stampResponseTimes();
    completionCode = code;
    network_.taskCompleted(*this);
}

void HttpTask::closeBody()
{
    if (tempFile && fflush(tempFile) != 0)
        writeFailed = true;
    closeTempFile();
}

int32_t HttpTask::redirectCompletion(long responseStatus)
{
    if (!followLocation(responseStatus))
        return Failed;
    if (responseStatus == 301)
        responseHeaders.set("Tolvan-Response-Code", std::string_view("301"));
    return Redirected;
}

int32_t HttpTask::keepBody()
{
    if (!writesToFile())
        return Succeeded;
    // A body that could not be stored whole is a failure, never a success that leaves an
    // old or missing file behind.
    if (writeFailed || !isRegularFile(tempPath))
        return Failed;
    moveTempFile_ = true;
    return Succeeded;
}

void HttpTask::stampResponseTimes()
{
    char now[32];
    snprintf(now, sizeof now, "%lli", static_cast<long long>(time(nullptr)));
    responseHeaders.set("Tolvan-Response-Time", std::string_view(now));
    responseHeaders.set("Tolvan-Save-Time", std::string_view(now));
    saveRecord_ = request_->targetPath.empty();
}

bool HttpTask::followLocation(long responseStatus)
{
    const std::string location = responseHeaders.location();
    if (location.empty() || ++redirects > MaxRedirects) {
        runtimeLog(LogLevel::Error, "redirect of %s cannot be followed", urlForLog(request_->url).c_str());
        return false;
    }
    // A relative "Location" is relative to the URL that answered.
    const ParsedUrl from = parseUrl(request_->url);
    const ParsedUrl next = resolveUrl(request_->url, location);
    if (!next.valid())
        return false;
    // Fetch, "HTTP-redirect fetch": never from https down to plain http.
    if (sameText(from.scheme(), "https") && sameText(next.scheme(), "http")) {
        runtimeLog(LogLevel::Error, "redirect of %s to plain http refused", urlForLog(request_->url).c_str());
        return false;
    }
    // Step 12: a 303, and a 301 or 302 answering a POST, go on as a GET without a body.
    const int32_t kind = request_->kind;
    const bool posts = kind == RequestInfo::Post || kind == RequestInfo::Upload;
    const bool fetches = kind == RequestInfo::Get || kind == RequestInfo::Head || writesToFile();
    if (((responseStatus == 301 || responseStatus == 302) && posts) || (responseStatus == 303 && !fetches)) {
        request_->kind = RequestInfo::Get;
        request_->method.clear();
        request_->body.clear();
        std::erase_if(request_->headerLines, [](const std::string& line) {
            return lineNames(line, {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"});
        });
    }
    // Step 13: credentials stay with the origin they were given for.
    if (!sameText(from.scheme(), next.scheme()) || !sameText(from.host(), next.host()))
        std::erase_if(request_->headerLines, [](const std::string& line) {
            return lineNames(line, {"Authorization", "Cookie", "Proxy-Authorization"});
        });
    request_->url = urlToString(next);
    return true;
}

bool HttpTask::commit()
{
    bool placed = true;
    if (moveTempFile_) {
        moveTempFile_ = false;
        // Renamed over the old copy: a reader finds the old file or the new one, never none.
        if (!FileTool::renameFile(tempPath, localPath)) {
            runtimeLog(LogLevel::Error, "Could not move %s into place", tempPath.c_str());
            FileTool::removeFile(tempPath);
            placed = false;
        }
    }
    if (saveRecord_ && placed)
        writeHeaderRecord(localPath, responseHeaders, long(status));
    saveRecord_ = false;
    return placed;
}

void HttpTask::discardCommit()
{
    if (moveTempFile_)
        FileTool::removeFile(tempPath);
    moveTempFile_ = false;
    saveRecord_ = false;
}

} // namespace tolvan
