#pragma once
// One prepared SQLite statement, finalized once by its owner. Values reach SQL only through
// the bind calls; names are spliced only after quoteIdentifier.

#include "runtime/io/indexeddb/IdbValue.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvan {

// `name` as one SQL identifier: in double quotes, an embedded quote doubled.
std::string quoteIdentifier(std::string_view name);

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool valid() const { return statement_ != nullptr; }

    // Parameters count from 1. Json values are stored as BLOBs of their tagged JSON text
    // after kTaggedJsonMark (IdbColumns.h), so that a stored text can never be taken for a
    // structured value.
    void bind(int index, const IdbValue& value);
    void bindText(int index, std::string_view text);

    // One step: true while a row is ready.
    bool step();
    // Runs to the end; false on any failure (a constraint, a missing table or column).
    bool run();
    bool failed() const { return failed_; }

    int columnCount() const;
    std::string columnName(int column) const;
    std::string columnText(int column) const;
    int64_t columnInt(int column) const;
    // The current row as one JSON object, its members in column order under the names of
    // their fields (IdbColumns.h), structured values in tagged JSON; NULL columns (fields the
    // record did not bring) are left out.
    std::string rowJson() const;

    sqlite3_stmt* handle() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
};

} // namespace tolvan
