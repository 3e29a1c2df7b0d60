#include "runtime/io/indexeddb/IndexedDB.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/io/indexeddb/IdbColumns.h"
#include "runtime/io/indexeddb/IndexedDbBinding.h"
#include "runtime/io/indexeddb/SqliteDatabase.h"
#include "runtime/io/indexeddb/SqliteStatement.h"
#include "runtime/io/indexeddb/Utf16Order.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace tolvan {
namespace {

std::vector<IndexedDB*>& live()
{
    static std::vector<IndexedDB*> databases;
    return databases;
}

// A name SQL can carry as one identifier: not empty, no NUL (SQLite reads a statement's
// text only up to its first NUL).
bool usableName(const std::string& name)
{
    return !name.empty() && name.find('\0') == std::string::npos;
}

// Keys order as script strings do: numbers first, then texts in UTF-16 order.
std::string orderBy(const std::string& column) { return " ORDER BY " + quoteIdentifier(column) + " COLLATE " + kUtf16Collation; }

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void writeJsonField(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& name, const IdbValue& value)
{
    writer.Key(name.data(), rapidjson::SizeType(name.size()));
    if (value.kind == IdbValue::Kind::Text)
        writer.String(value.text.data(), rapidjson::SizeType(value.text.size()));
    else if (value.kind == IdbValue::Kind::Json)
        writer.RawValue(value.text.data(), value.text.size(), rapidjson::kObjectType);
    else if (std::isinf(value.number))
        writer.RawValue(value.number > 0 ? "1e999" : "-1e999", value.number > 0 ? 5 : 6, rapidjson::kNumberType);
    else
        writer.Double(value.number);
}

} // namespace

IndexedDB::IndexedDB(std::unique_ptr<SqliteDatabase> db, std::string path) : db_(std::move(db)), path_(std::move(path))
{
    live().push_back(this);
}

IndexedDB::~IndexedDB()
{
    std::erase(live(), this);
}

void IndexedDB::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(indexedDbScriptClass()), this);
}

const std::vector<IndexedDB*>& IndexedDB::liveDatabases() { return live(); }

bool IndexedDB::isOpen() const { return db_ && db_->isOpen(); }

void IndexedDB::close()
{
    if (db_)
        db_->close();
}

bool IndexedDB::beginUpgrade() { return isOpen() && db_->exec("BEGIN IMMEDIATE;"); }

bool IndexedDB::finishUpgrade(int version)
{
    if (!isOpen())
        return false;
    if (db_->setUserVersion(version) && db_->exec("COMMIT;"))
        return true;
    abortUpgrade();
    return false;
}

void IndexedDB::abortUpgrade()
{
    if (isOpen() && !sqlite3_get_autocommit(db_->handle()))
        db_->exec("ROLLBACK;");
}

namespace {

std::string savepointName(int id) { return quoteIdentifier("idb_transaction_" + std::to_string(id)); }

} // namespace

bool IndexedDB::beginTransaction(int id) { return isOpen() && db_->exec("SAVEPOINT " + savepointName(id) + ";"); }

bool IndexedDB::commitTransaction(int id) { return isOpen() && db_->exec("RELEASE " + savepointName(id) + ";"); }

void IndexedDB::abortTransaction(int id)
{
    if (isOpen() && db_->exec("ROLLBACK TO " + savepointName(id) + ";"))
        db_->exec("RELEASE " + savepointName(id) + ";");
}

void IndexedDB::createObjectStore(const std::string& store, const std::string& keyPath)
{
    if (!isOpen() || !usableName(store) || keyPath.find('\0') != std::string::npos)
        return;
    // A store without a key path keeps its keys apart from the values' fields.
    db_->exec("CREATE TABLE " + quoteIdentifier(store) + " (" + quoteIdentifier(keyPath.empty() ? kKeyColumn : keyPath)
              + " PRIMARY KEY);");
}

void IndexedDB::deleteObjectStore(const std::string& store)
{
    if (isOpen() && usableName(store) && hasObjectStore(store))
        db_->exec("DROP TABLE " + quoteIdentifier(store) + ";");
}

bool IndexedDB::hasObjectStore(const std::string& store)
{
    if (!isOpen() || !usableName(store))
        return false;
    SqliteStatement statement(db_->handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?;");
    statement.bindText(1, store);
    return statement.step();
}

std::string IndexedDB::keyColumn(const std::string& store)
{
    std::string column = "id";
    if (!isOpen() || !usableName(store))
        return column;
    SqliteStatement statement(db_->handle(), "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk;");
    statement.bindText(1, store);
    while (statement.step())
        column = statement.columnText(0);
    return column;
}

std::string IndexedDB::getKeyPath(const std::string& store)
{
    const std::string column = keyColumn(store);
    return column == kKeyColumn ? std::string() : memberForColumn(column);
}

std::string IndexedDB::objectStoreNames()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    if (isOpen()) {
        SqliteStatement statement(db_->handle(),
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                  "ORDER BY name;");
        while (statement.step()) {
            std::string name = statement.columnText(0);
            writer.String(name.data(), rapidjson::SizeType(name.size()));
        }
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::vector<std::string> IndexedDB::columns(const std::string& store)
{
    std::vector<std::string> names;
    SqliteStatement statement(db_->handle(), "SELECT name FROM pragma_table_info(?);");
    statement.bindText(1, store);
    while (statement.step())
        names.push_back(statement.columnText(0));
    return names;
}

IndexedDB::ColumnPlan IndexedDB::planColumns(const std::string& store, const IdbRecord& record)
{
    ColumnPlan plan;
    std::vector<std::string> existing = columns(store);
    const size_t limit = size_t(sqlite3_limit(db_->handle(), SQLITE_LIMIT_COLUMN, -1));
    for (const auto& [name, value] : record) {
        if (!value.stored())
            continue;
        std::string column = columnForField(existing, name);
        if (!contains(existing, column)) {
            // The last column a table can have is kept for the fields past the limit.
            const size_t room = limit - (contains(existing, kFieldsColumn) ? 0 : 1);
            const bool added = existing.size() < room
                && db_->exec("ALTER TABLE " + quoteIdentifier(store) + " ADD COLUMN " + quoteIdentifier(column) + ";");
            if (!added) {
                plan.overflow.emplace_back(name, &value);
                continue;
            }
            existing.push_back(column);
        }
        plan.columns.emplace_back(std::move(column), &value);
    }
    if (!plan.overflow.empty() && !contains(existing, kFieldsColumn)) {
        if (!db_->exec("ALTER TABLE " + quoteIdentifier(store) + " ADD COLUMN " + quoteIdentifier(kFieldsColumn) + ";"))
            plan.failed = true;
        else
            runtimeLog(LogLevel::Warning,
                       "IndexedDB: the store \"%s\" of %s has reached SQLite's limit of %zu columns: fields with new "
                       "names are kept together in one column from now on",
                       store.c_str(), path_.c_str(), limit);
    }
    return plan;
}

bool IndexedDB::insert(const std::string& store, const ColumnPlan& plan)
{
    if (plan.failed)
        return false;
    std::string names;
    std::string places;
    for (const auto& [column, value] : plan.columns) {
        names += (names.empty() ? "" : ", ") + quoteIdentifier(column);
        places += places.empty() ? "?" : ", ?";
    }
    IdbValue fields;
    if (!plan.overflow.empty()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (const auto& [name, value] : plan.overflow)
            writeJsonField(writer, name, *value);
        writer.EndObject();
        fields = IdbValue::makeJson(std::string(buffer.GetString(), buffer.GetSize()));
        names += (names.empty() ? "" : ", ") + quoteIdentifier(kFieldsColumn);
        places += places.empty() ? "?" : ", ?";
    }
    if (names.empty())
        return false;
    SqliteStatement statement(db_->handle(), "INSERT INTO " + quoteIdentifier(store) + " (" + names + ") VALUES (" + places + ");");
    int index = 1;
    for (const auto& [column, value] : plan.columns)
        statement.bind(index++, *value);
    if (fields.stored())
        statement.bind(index++, fields);
    return statement.run();
}

IdbAnswer IndexedDB::add(const std::string& store, const IdbRecord& record)
{
    if (!isOpen() || !usableName(store))
        return {};
    bool anyStored = false;
    for (const auto& [name, value] : record) {
        if (!value.stored())
            continue;
        if (!usableName(name))
            return {};
        anyStored = true;
    }
    if (!anyStored)
        return {};
    return {insert(store, planColumns(store, record))};
}

IdbAnswer IndexedDB::put(const std::string& store, const IdbRecord& record)
{
    if (!isOpen() || !usableName(store))
        return {};
    const std::string keyColumn = this->keyColumn(store);
    const std::string keyField = isReservedColumn(keyColumn) ? keyColumn : memberForColumn(keyColumn);
    auto key = std::find_if(record.begin(), record.end(), [&](const auto& field) { return field.first == keyField; });
    if (key == record.end() || !key->second.isKey())
        return add(store, record);
    // The old record goes and the new one takes its place; a refused insert (a unique index)
    // brings the old one back.
    if (!db_->exec("SAVEPOINT idb_put;"))
        return {};
    SqliteStatement removal(db_->handle(), "DELETE FROM " + quoteIdentifier(store) + " WHERE " + quoteIdentifier(keyColumn) + " = ?;");
    removal.bind(1, key->second);
    IdbAnswer answer;
    if (removal.run())
        answer = add(store, record);
    if (!answer.ok)
        db_->exec("ROLLBACK TO idb_put;");
    db_->exec("RELEASE idb_put;");
    return answer;
}

IdbAnswer IndexedDB::selectRows(const std::string& sql, const IdbValue* key, bool asArray)
{
    SqliteStatement statement(db_->handle(), sql);
    if (key)
        statement.bind(1, *key);
    std::vector<std::string> rows;
    while (statement.step())
        rows.push_back(statement.rowJson());
    if (statement.failed())
        return {};
    IdbAnswer answer {true};
    if (!asArray && rows.size() <= 1) {
        answer.text = rows.empty() ? "" : rows.front();
        return answer;
    }
    answer.text = "[";
    for (size_t i = 0; i < rows.size(); ++i)
        answer.text += (i ? "," : "") + rows[i];
    answer.text += "]";
    return answer;
}

IdbAnswer IndexedDB::get(const std::string& store, const std::string& keyPath, const IdbValue& key)
{
    if (!isOpen() || !usableName(store) || keyPath.find('\0') != std::string::npos || !key.isKey())
        return {};
    const std::string keyColumn = this->keyColumn(store);
    const std::string column = keyPath.empty() ? keyColumn : columnForField(columns(store), keyPath);
    return selectRows("SELECT * FROM " + quoteIdentifier(store) + " WHERE " + quoteIdentifier(column) + " = ?" + orderBy(keyColumn) + ";",
                      &key, false);
}

IdbAnswer IndexedDB::remove(const std::string& store, const IdbValue& key)
{
    if (!isOpen() || !usableName(store) || !key.isKey())
        return {};
    SqliteStatement statement(db_->handle(),
                              "DELETE FROM " + quoteIdentifier(store) + " WHERE " + quoteIdentifier(keyColumn(store)) + " = ?;");
    statement.bind(1, key);
    return {statement.run()};
}

IdbAnswer IndexedDB::clear(const std::string& store)
{
    if (!isOpen() || !usableName(store))
        return {};
    return {db_->exec("DELETE FROM " + quoteIdentifier(store) + ";")};
}

IdbAnswer IndexedDB::count(const std::string& store, const IdbValue& key)
{
    if (!isOpen() || !usableName(store) || (key.stored() && !key.isKey()))
        return {};
    std::string sql = "SELECT count(*) FROM " + quoteIdentifier(store);
    if (key.stored())
        sql += " WHERE " + quoteIdentifier(keyColumn(store)) + " = ?";
    SqliteStatement statement(db_->handle(), sql + ";");
    if (key.stored())
        statement.bind(1, key);
    if (!statement.step())
        return {};
    IdbAnswer answer {true};
    answer.count = double(statement.columnInt(0));
    return answer;
}

IdbAnswer IndexedDB::openCursor(const std::string& store)
{
    if (!isOpen() || !usableName(store))
        return {};
    return selectRows("SELECT * FROM " + quoteIdentifier(store) + orderBy(keyColumn(store)) + ";", nullptr, true);
}

IdbAnswer IndexedDB::openKeyCursor(const std::string& store, const std::string& keyPath)
{
    if (!isOpen() || !usableName(store) || keyPath.find('\0') != std::string::npos)
        return {};
    const std::string selected = keyPath.empty() ? "*" : quoteIdentifier(columnForField(columns(store), keyPath));
    return selectRows("SELECT " + selected + " FROM " + quoteIdentifier(store) + orderBy(keyColumn(store)) + ";", nullptr, true);
}

void IndexedDB::createIndex(const std::string& store, const std::string& index, const std::string& keyPath, bool unique)
{
    if (!isOpen() || !usableName(store) || !usableName(index) || !usableName(keyPath) || !hasObjectStore(store))
        return;
    // The column comes first, so that an index on a field no record has brought yet exists.
    const ColumnPlan plan = planColumns(store, {{keyPath, IdbValue::makeText({})}});
    if (plan.columns.empty())
        return;
    db_->exec(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quoteIdentifier(index) + " ON " + quoteIdentifier(store)
              + " (" + quoteIdentifier(plan.columns.front().first) + ");");
}

void IndexedDB::deleteIndex(const std::string& store, const std::string& index)
{
    if (isOpen() && !indexKeyPath(store, index).empty())
        db_->exec("DROP INDEX " + quoteIdentifier(index) + ";");
}

std::string IndexedDB::indexKeyPath(const std::string& store, const std::string& index)
{
    if (!isOpen() || !usableName(store) || !usableName(index))
        return {};
    // Index names are one name space per file: only an index of this store counts.
    SqliteStatement owner(db_->handle(), "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? AND tbl_name = ?;");
    owner.bindText(1, index);
    owner.bindText(2, store);
    if (!owner.step())
        return {};
    SqliteStatement statement(db_->handle(), "SELECT name FROM pragma_index_info(?);");
    statement.bindText(1, index);
    return statement.step() ? memberForColumn(statement.columnText(0)) : std::string();
}

} // namespace tolvan
