#include "runtime/io/fs/FsTransfers.h"

#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "base/RuntimeLog.h"
#include "base/StringHelpers.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/Network.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/ZipArchive.h"
#include "runtime/io/fs/FileSystemRoots.h"
#include "runtime/io/fs/FsOperation.h"
#include "runtime/io/fs/FsTransferListener.h"
#include "runtime/io/fs/PackageFiles.h"
#include "runtime/io/fs/TempFileName.h"
#include "runtime/io/fs/VirtualPath.h"

#include <filesystem>
#include <system_error>

namespace tolvan {
namespace {

constexpr const char* kNoSuchFile = "no such file or directory";

void answer(NativeObject* callback, JsStringIndex event, const std::string& text)
{
    const ScriptValue args[] = {ScriptValue::fromStringView(text)};
    callJsMethodByIndex(callback, ResultType::Ignore, event, 1, args);
}

// From the last "." of the path's last segment to its end; "" without one.
std::string suffixOf(const char* urlPath)
{
    const std::string path = urlPath;
    const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

// A copy beside the target that is renamed over it, so a half-copied sub-package is never
// taken for a whole one.
bool copyWhole(const std::string& from, const std::string& to)
{
    const std::string partial = to + ".part";
    std::error_code error;
    std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, error);
    if (!error && FileTool::renameFile(partial, to))
        return true;
    FileTool::removeFile(partial);
    return false;
}

} // namespace

int32_t fsDownloadFile(const std::string& url, const std::string& filePath, const std::string& headerJson,
                       NativeObject* callback, bool reportDiskPath)
{
    if (!callback)
        return -1;
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestInfo::Download;
    request->addHeadersFromJson(headerJson);
    const ParsedUrl parsed = parseUrl(url);
    // Without roots there is no tmp root to download into.
    if (!parsed.valid() || !parsed.path() || !FileSystemRoots::current()) {
        answer(callback, JsStringIndex::OnError, kNoSuchFile);
        return -1;
    }
    std::string virtualTemp;
    makeTempFilePath(&request->targetPath, &virtualTemp, suffixOf(parsed.path()));

    FsTransfer transfer;
    transfer.callback = callback;
    transfer.reportsHeaders = true;
    transfer.reportsAbort = true;
    transfer.onFile = [callback, url, filePath, virtualTemp, reportDiskPath](const std::string& localPath) {
        if (!filePath.empty()) {
            const VirtualPath target = resolveFsPath(filePath);
            if (target.kind == VirtualPath::User) {
                // A move that fails (a missing folder, say) is the download's failure; the
                // file stays in the tmp root.
                if (FileTool::renameFile(localPath, target.diskPath))
                    answer(callback, JsStringIndex::OnSuccess, filePath);
                else
                    answer(callback, JsStringIndex::OnError, FsTransferListener::errorJson(url, localPath));
                return;
            }
        }
        answer(callback, JsStringIndex::OnSuccess, reportDiskPath ? localPath : virtualTemp);
    };
    return FsTransferListener::start(std::move(request), std::move(transfer));
}

void fsDownloadSubpack(const std::string& url, NativeObject* callback)
{
    if (!callback)
        return;
    const std::string name = lastPathComponent(url);
    const auto roots = FileSystemRoots::current();
    // The name becomes a file of the subpacks root: it must be one.
    if (!roots || name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        answer(callback, JsStringIndex::OnError, kNoSuchFile);
        return;
    }
    if (FileTool::isFileExist(name)) {
        answer(callback, JsStringIndex::OnSuccess, name);
        return;
    }
    const std::string target = roots->subpacks + name;
    if (FileTool::isFileExist(target)) {
        answer(callback, JsStringIndex::OnSuccess, target);
        return;
    }
    // A cached copy removed as damaged by an earlier call is fetched again.
    if (Network* network = scriptNetwork())
        network->resolver().forgetIfGone(network->resolver().resolveUrl(url));
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestInfo::Download;
    FsTransfer transfer;
    transfer.callback = callback;
    // The cached copy stays where the cache's record says it is; the sub-package is a copy
    // of it, made on a worker.
    transfer.onFile = [callback, url, target](const std::string& cachedPath) {
        FsOperation::start(callback, true, FsOperation::Success::Text, [url, target, cachedPath](FsOperation& operation) {
            if (copyWhole(cachedPath, target)) {
                if (ZipArchive().openZipArchive(target)) {
                    operation.text = target;
                    return;
                }
                // Not an archive (a portal's page, a cut-off file): kept, it would be taken
                // for the sub-package by every later call. Gone, the next call asks again.
                runtimeLog(LogLevel::Error, "sub-package %s is not an archive", url.c_str());
                FileTool::removeFile(target);
                FileTool::removeFile(cachedPath);
                FileTool::removeFile(headerRecordPath(cachedPath));
            }
            operation.errorText = FsTransferListener::errorJson(url, cachedPath);
            operation.fail(FsPermissionDenied);
        });
    };
    FsTransferListener::start(std::move(request), std::move(transfer));
}

int32_t fsUploadFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
                     const std::string& headerJson, const std::string& formDataJson, NativeObject* callback)
{
    if (!callback)
        return -1;
    const VirtualPath file = resolveFsPath(filePath);
    std::string diskPath = file.diskPath;
    // Only a file of the sandbox is sent; a package entry is sent from its extracted copy.
    if (!file.isFile() || (file.inPackage() && !staticUnzipFile(filePath, diskPath))) {
        answer(callback, JsStringIndex::OnError, kNoSuchFile);
        return -1;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestInfo::Upload;
    request->targetPath = diskPath;
    request->formFieldName = fieldName;
    request->addHeadersFromJson(headerJson);
    request->body.assignBytes(formDataJson.c_str(), formDataJson.size() + 1);
    request->responseAsBytes = 0;

    FsTransfer transfer;
    transfer.callback = callback;
    transfer.reportsHeaders = true;
    transfer.reportsAbort = true;
    transfer.onBody = [callback](const std::string& body) { answer(callback, JsStringIndex::OnSuccess, body); };
    return FsTransferListener::start(std::move(request), std::move(transfer));
}

void fsLoadFileWithSrc(const std::string& source, NativeObject* callback, bool extract)
{
    if (!callback)
        return;
    const VirtualPath resolved = resolveFsPath(source);
    if (resolved.inPackage()) {
        if (!extract) {
            answer(callback, JsStringIndex::OnSuccess, source);
            return;
        }
        std::string diskPath;
        if (staticUnzipFile(source, diskPath)) {
            answer(callback, JsStringIndex::OnSuccess, diskPath);
            return;
        }
    }
    // A file on disk; a package entry that could not be extracted has none.
    if (resolved.valid() && isRegularFile(resolved.diskPath)) {
        answer(callback, JsStringIndex::OnSuccess, resolved.diskPath);
        return;
    }
    fsDownloadFile(source, {}, {}, callback, true);
}

} // namespace tolvan
