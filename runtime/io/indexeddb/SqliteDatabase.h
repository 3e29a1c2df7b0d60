#pragma once
// One SQLite connection, closed once by its owner. Every connection is opened with SQLite's
// double-quoted-string fallback off, so a quoted name that is not a column stays an error
// instead of becoming a text value, and knows the collation of the script's text order
// (Utf16Order.h).

#include <string>

struct sqlite3;

namespace tolvan {

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (creating when missing) the file at `path`; a symbolic link is refused.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // A fixed statement without parameters.
    bool exec(const std::string& sql);
    int userVersion();
    bool setUserVersion(int version);

private:
    sqlite3* db_ = nullptr;
};

} // namespace tolvan
