#include "runtime/io/HttpTask.h"

#include "runtime/core/FileHelpers.h"
#include "runtime/core/ParsedUrl.h"
#include "runtime/core/RuntimeLog.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"

#include <cinttypes>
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

} // namespace

HttpTask::HttpTask(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlTaskCallback> callback, uint64_t serial)
    : request_(std::move(request)), callback_(std::move(callback)), serial_(serial)
{
    localPath = request_->targetPath;
}

HttpTask::~HttpTask() { closeTempFile(); }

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

void HttpTask::prepare()
{
    status = 0;
    bytesWritten = 0;
    expectedLength = 0;
    writeFailed = false;
    responseData.clear();
    responseHeaders.clear();
    closeTempFile();
    if (!writesToFile())
        return;
    // One temporary file per task: two loads of one URL at once must not write into the
    // same file. Each then moves its own whole file into place.
    tempPath = localPath + "#temp" + std::to_string(serial_);
    FileTool::ensureParentDirectory(tempPath);
    tempFile = openFile(tempPath.c_str(), "wb");
    if (!tempFile)
        runtimeLog(LogLevel::Error, "Could not create file: %s", tempPath.c_str());
}

void HttpTask::handOutHeaders(int64_t totalLength)
{
    if (!headerPending)
        return;
    headerPending = false;
    callback_->onHeader(responseHeaders.toJson());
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
        callback_->onProgress(expectedLength, bytesWritten);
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
    if (tempFile && fflush(tempFile) != 0)
        writeFailed = true;
    closeTempFile();
    if (code != Succeeded) {
        if (writesToFile())
            FileTool::removeFile(tempPath);
    } else if (redirect) {
        std::string location = responseHeaders.location();
        if (location.empty() || ++redirects > MaxRedirects) {
            runtimeLog(LogLevel::Error, "redirect of %s cannot be followed", request_->url.c_str());
            code = Failed;
        } else {
            // A relative "Location" is relative to the URL that answered.
            ParsedUrl next = resolveUrl(request_->url, location);
            request_->url = next.valid() ? urlToString(next) : std::string();
            if (responseStatus == 301)
                responseHeaders.set("Tolvan-Response-Code", std::string_view("301"));
            code = Redirected;
        }
        if (writesToFile())
            FileTool::removeFile(tempPath);
    } else if (responseStatus == 200 || responseStatus == 206) {
        if (writesToFile()) {
            // A body that could not be stored whole is a failure, never a success that
            // leaves an old or missing file behind.
            if (writeFailed || !isRegularFile(tempPath)) {
                FileTool::removeFile(tempPath);
                code = Failed;
            } else {
                FileTool::removeFile(localPath);
                if (!FileTool::renameFile(tempPath, localPath)) {
                    runtimeLog(LogLevel::Error, "Could not move %s into place", tempPath.c_str());
                    FileTool::removeFile(tempPath);
                    code = Failed;
                }
            }
        }
    } else if (responseStatus == 304) {
        if (writesToFile())
            FileTool::removeFile(tempPath);
    } else if (writesToFile()) {
        // Any other success status carries no body for the cache file.
        FileTool::removeFile(tempPath);
    }
    if (code == Succeeded || code == Redirected) {
        char now[32];
        snprintf(now, sizeof now, "%lli", static_cast<long long>(time(nullptr)));
        responseHeaders.set("Tolvan-Response-Time", std::string_view(now));
        responseHeaders.set("Tolvan-Save-Time", std::string_view(now));
        if (request_->targetPath.empty())
            callback_->onSaveHeader(localPath, responseHeaders, responseStatus);
    }
    completionCode = code;
    callback_->onComplete(code, *this);
}

} // namespace tolvan
