#pragma once
// The local operations of the script file system, with their script arguments converted.
// Each resolves its paths (VirtualPath), does its work with plain file calls and answers the
// callback object through FsOperation: in a later frame with `async`, else before it
// returns. Without a callback object a call does nothing at all. A game package's entries
// are read-only; a relative path no package holds is a file under the package root, read
// back by the same path. Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvan {

class NativeObject;

void fsAccess(const std::string& path, NativeObject* callback, bool async);
// No bytes (not a byte array) fails; zero bytes make an empty file or append nothing.
void fsAppendFile(const std::string& path, std::optional<std::string> bytes, NativeObject* callback, bool async);
void fsWriteFile(const std::string& path, std::optional<std::string> bytes, NativeObject* callback, bool async);
// Encoding 1 answers an ArrayBuffer, any other value the text up to its first NUL.
void fsReadFile(const std::string& path, NativeObject* callback, int64_t encoding, bool async);
void fsRenameFile(const std::string& oldPath, const std::string& newPath, NativeObject* callback, bool async);
void fsSaveFile(const std::string& tempPath, const std::string& filePath, NativeObject* callback, bool async);
void fsStatFile(const std::string& path, bool recursive, NativeObject* callback, bool async);
void fsUnlink(const std::string& path, NativeObject* callback, bool async);
void fsMkdir(const std::string& path, bool recursive, NativeObject* callback, bool async);
void fsRmdir(const std::string& path, bool recursive, NativeObject* callback, bool async);
void fsReadDir(const std::string& path, NativeObject* callback, bool async);
void fsGetSavedFileList(NativeObject* callback);
void fsRemoveSavedFile(const std::string& path, NativeObject* callback);
void fsCopyFile(const std::string& source, const std::string& destination, NativeObject* callback, bool async);
void fsUnzipFile(const std::string& archive, const std::string& targetDirectory, NativeObject* callback);

} // namespace tolvan
