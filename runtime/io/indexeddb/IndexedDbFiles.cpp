#include "runtime/io/indexeddb/IndexedDbFiles.h"

#include "base/FileHelpers.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/indexeddb/IndexedDB.h"
#include "runtime/io/indexeddb/SqliteDatabase.h"
#include "runtime/io/indexeddb/Utf16Order.h"

#include <climits>
#include <memory>
#include <vector>

namespace tolvan {
namespace {

// SQLite keeps these beside a database file.
const char* const kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string databaseFolder() { return FileTool::getWorkDirectory() + "databases/"; }

} // namespace

bool isDatabaseNameAllowed(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        return false;
    for (const char* suffix : kSideFileSuffixes) {
        if (endsWith(name, suffix))
            return false;
    }
    return true;
}

std::string databaseFilePath(const std::string& name)
{
    return isDatabaseNameAllowed(name) ? databaseFolder() + name : std::string();
}

IdbOpenResult openDatabase(const std::string& name, uint32_t requestedVersion)
{
    IdbOpenResult result;
    const std::string path = databaseFilePath(name);
    // The version lives in SQLite's signed 32-bit user version.
    if (path.empty() || requestedVersion > uint32_t(INT_MAX))
        return result;
    const std::string folder = databaseFolder();
    if (!FileTool::isDirectoryExist(folder) && !makeDirectories(folder))
        return result;
    auto db = std::make_unique<SqliteDatabase>();
    if (!db->open(path))
        return result;
    result.storedVersion = db->userVersion();
    int wanted = int(requestedVersion);
    if (wanted == 0)
        wanted = result.storedVersion > 0 ? result.storedVersion : 1;
    result.upgradeNeeded = result.storedVersion < wanted;
    result.version = result.upgradeNeeded ? wanted : result.storedVersion;
    result.database = new IndexedDB(std::move(db), path);
    result.database->setVersion(result.version);
    return result;
}

void deleteDatabaseFile(const std::string& name)
{
    const std::string path = databaseFilePath(name);
    if (path.empty())
        return;
    for (IndexedDB* database : IndexedDB::liveDatabases()) {
        if (database->path() == path)
            database->close();
    }
    if (isRegularFile(path))
        removeFile(path);
    for (const char* suffix : kSideFileSuffixes) {
        if (isRegularFile(path + suffix))
            removeFile(path + suffix);
    }
}

void closeAllDatabases()
{
    for (IndexedDB* database : IndexedDB::liveDatabases())
        database->close();
}

int compareKeys(const IdbValue& first, const IdbValue& second)
{
    auto rank = [](const IdbValue& value) { return value.kind == IdbValue::Kind::Number ? 0 : 1; };
    if (rank(first) != rank(second))
        return rank(first) < rank(second) ? -1 : 1;
    if (first.kind == IdbValue::Kind::Number)
        return first.number < second.number ? -1 : first.number > second.number ? 1 : 0;
    return compareInUtf16Order(first.text, second.text);
}

} // namespace tolvan
