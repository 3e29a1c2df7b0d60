#pragma once
// The script databases as files: each lives in the work directory's databases/ folder
// under its own name. Opening, deleting (which closes the file's connections first, so
// later writes fail instead of reaching a removed file), closing everything when the player
// stops, and the key order. Main thread only.

#include "runtime/io/indexeddb/IdbValue.h"

#include <cstdint>
#include <string>

namespace tolvan {

class IndexedDB;

struct IdbOpenResult {
    IndexedDB* database = nullptr; // one reference for the caller; null on failure
    int storedVersion = 0;
    int version = 0;               // the version the database has once an upgrade finished
    bool upgradeNeeded = false;
};

// Whether `name` can be one database file: not empty, no "/" or NUL, not "." or "..", and
// not the name of another database's SQLite side file.
bool isDatabaseNameAllowed(const std::string& name);
// The file of a database, or empty text for a refused name.
std::string databaseFilePath(const std::string& name);

// `requestedVersion` 0 asks for the stored version (1 for a new database). The version is
// not written here: an upgrade writes it when it finishes.
IdbOpenResult openDatabase(const std::string& name, uint32_t requestedVersion);
void deleteDatabaseFile(const std::string& name);
void closeAllDatabases();

// The web's key order: numbers before texts, numbers by value, texts by UTF-16 code units;
// anything else compares as its text. -1, 0 or 1.
int compareKeys(const IdbValue& first, const IdbValue& second);

} // namespace tolvan
