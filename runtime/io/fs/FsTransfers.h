#pragma once
// The transfers of the script file system: downloads into the tmp root (or a file of the
// user root), sub-packages kept in the subpacks root, uploads of a file as a form field,
// and sources that are local files or else downloads. Main thread; every later answer comes
// from the Network on the main thread.

#include <cstdint>
#include <string>

namespace tolvan {

class NativeObject;

// The request id, or -1 (no callback object; a URL without a path, answered "onError"
// before the call returns). "onSuccess" gets the file path asked for when it is of the user
// root, else the temporary file: its disk path with `reportDiskPath`, else its virtual path.
int32_t fsDownloadFile(const std::string& url, const std::string& filePath, const std::string& headerJson,
                       NativeObject* callback, bool reportDiskPath = false);
// "onSuccess" with the name when a package or the bundle holds it, or with the copy in the
// subpacks root, fetched through the HTTP cache when there is none yet.
void fsDownloadSubpack(const std::string& url, NativeObject* callback);
// The request id, or -1 (no callback object; a path that names no file).
int32_t fsUploadFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
                     const std::string& headerJson, const std::string& formDataJson, NativeObject* callback);
void fsLoadFileWithSrc(const std::string& source, NativeObject* callback, bool extract);

} // namespace tolvan
