#include "runtime/io/indexeddb/SqliteDatabase.h"

#include "runtime/io/indexeddb/SqliteStatement.h"
#include "runtime/io/indexeddb/Utf16Order.h"

#include <sqlite3.h>

namespace tolvan {
namespace {

int utf16Collation(void*, int firstLength, const void* first, int secondLength, const void* second)
{
    return compareInUtf16Order({static_cast<const char*>(first), size_t(firstLength)},
                               {static_cast<const char*>(second), size_t(secondLength)});
}

} // namespace

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::open(const std::string& path)
{
    close();
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (status != SQLITE_OK
        || sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) != SQLITE_OK
        || sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) != SQLITE_OK
        || sqlite3_create_collation_v2(db, kUtf16Collation, SQLITE_UTF8, nullptr, &utf16Collation, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    return true;
}

void SqliteDatabase::close()
{
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDatabase::exec(const std::string& sql)
{
    SqliteStatement statement(db_, sql);
    return statement.run();
}

int SqliteDatabase::userVersion()
{
    SqliteStatement statement(db_, "PRAGMA user_version;");
    return statement.step() ? int(statement.columnInt(0)) : 0;
}

bool SqliteDatabase::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the text is made from an integer only.
    return exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

} // namespace tolvan
