/*
 * Builds the function table of the `fs` object and the row that registers it. Most entries point
 * straight at the file system's operations; small adapters cover the rest. The text and binary
 * forms of append and write meet in one operation that takes optional bytes, and downloadFile
 * fixes the last argument of fsDownloadFile.
 */
#include "runtime/io/fs/FsBindings.h"

#include "runtime/io/fs/FsOperations.h"
#include "runtime/io/fs/FsTransfers.h"
#include "runtime/io/fs/PackageFiles.h"

#include <optional>

namespace tolvan {
namespace {

// The bytes of a typed array or ArrayBuffer; anything else has none (an empty array has
// zero bytes, which is not the same).
std::optional<std::string> bytesOf(const TypedArrayView& view)
{
    if (view.kind() == ElementKind::None)
        return std::nullopt;
    // The bytes are copied, so what is passed on no longer depends on the script's buffer. A view
    // without a data pointer becomes an empty text, because a string must not be built from a null
    // pointer.
    return view.data() ? std::string(reinterpret_cast<const char*>(view.data()), view.byteLength()) : std::string();
}

// A text is passed as bytes that are present even when it is empty, so an empty text never looks
// like missing data.
void appendFileString(const std::string& path, const std::string& text, NativeObject* callback, bool async)
{
    fsAppendFile(path, text, callback, async);
}

void appendFileBin(const std::string& path, TypedArrayView& bytes, NativeObject* callback, bool async)
{
    fsAppendFile(path, bytesOf(bytes), callback, async);
}

void writeFileString(const std::string& path, const std::string& text, NativeObject* callback, bool async)
{
    fsWriteFile(path, text, callback, async);
}

// A value that is neither a typed array nor an ArrayBuffer is not stopped here: it goes on as
// nullopt, while an empty array goes on as zero bytes.
void writeFileBin(const std::string& path, TypedArrayView& bytes, NativeObject* callback, bool async)
{
    fsWriteFile(path, bytesOf(bytes), callback, async);
}

// A script's download reports the virtual path of its temporary file.
int32_t downloadFile(const std::string& url, const std::string& filePath, const std::string& headerJson, NativeObject* callback)
{
    return fsDownloadFile(url, filePath, headerJson, callback, false);
}

// The quoted text is the name scripts call and the pointer is what runs, so a C++ function can be
// renamed here without scripts noticing.
const NativeFunctionEntry fsFunctions[] = {
    ScriptFunctions::function<"access", &fsAccess>(),
    ScriptFunctions::function<"appendFileString", &appendFileString>(),
    ScriptFunctions::function<"appendFileBin", &appendFileBin>(),
    ScriptFunctions::function<"writeFileString", &writeFileString>(),
    ScriptFunctions::function<"writeFileBin", &writeFileBin>(),
    ScriptFunctions::function<"readFile", &fsReadFile>(),
    ScriptFunctions::function<"renameFile", &fsRenameFile>(),
    ScriptFunctions::function<"saveFile", &fsSaveFile>(),
    ScriptFunctions::function<"statFile", &fsStatFile>(),
    ScriptFunctions::function<"unlink", &fsUnlink>(),
    ScriptFunctions::function<"mkdir", &fsMkdir>(),
    ScriptFunctions::function<"rmdir", &fsRmdir>(),
    ScriptFunctions::function<"readDir", &fsReadDir>(),
    ScriptFunctions::function<"getSavedFileList", &fsGetSavedFileList>(),
    ScriptFunctions::function<"removeSavedFile", &fsRemoveSavedFile>(),
    ScriptFunctions::function<"unzipFile", &fsUnzipFile>(),
    ScriptFunctions::function<"copyFile", &fsCopyFile>(),
    ScriptFunctions::function<"downloadFile", &downloadFile>(),
    ScriptFunctions::function<"downloadSubpack", &fsDownloadSubpack>(),
    ScriptFunctions::function<"uploadFile", &fsUploadFile>(),
    ScriptFunctions::function<"loadFileWithSrc", &fsLoadFileWithSrc>(),
    ScriptFunctions::function<"toDiskPath", &toDiskPath>(),
};

} // namespace

const ScriptFunctionSet& fsFunctionSet()
{
    static const ScriptFunctionSet functions = {"fs", fsFunctions};
    return functions;
}

std::span<const ScriptRegistration> fsScriptRegistrations()
{
    // Static because the span only points at the row, which has to outlive the call. The row in
    // turn keeps the address of the set, itself a static of fsFunctionSet that is built on its
    // first call.
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, nullptr, &fsFunctionSet()}};
    return rows;
}

} // namespace tolvan
