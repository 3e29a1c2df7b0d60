#include "runtime/io/indexeddb/IndexedDB.h"

#include "runtime/core/ScriptBinding.h"
#include "runtime/io/indexeddb/IndexedDbBinding.h"
#include "runtime/io/indexeddb/SqliteDatabase.h"
#include "runtime/io/indexeddb/SqliteStatement.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <algorithm>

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

std::string keyColumnOf(const std::string& keyPath) { return keyPath.empty() ? "id" : keyPath; }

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

void IndexedDB::createObjectStore(const std::string& store, const std::string& keyPath)
{
    if (!isOpen() || !usableName(store) || keyPath.find('\0') != std::string::npos)
        return;
    db_->exec("CREATE TABLE " + quoteIdentifier(store) + " (" + quoteIdentifier(keyColumnOf(keyPath)) + " PRIMARY KEY);");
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

std::string IndexedDB::getKeyPath(const std::string& store)
{
    std::string keyPath = "id";
    if (!isOpen() || !usableName(store))
        return keyPath;
    SqliteStatement statement(db_->handle(), "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk;");
    statement.bindText(1, store);
    while (statement.step())
        keyPath = statement.columnText(0);
    return keyPath;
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

void IndexedDB::addMissingColumns(const std::string& store, const IdbRecord& record)
{
    std::vector<std::string> existing = columns(store);
    for (const auto& [name, value] : record) {
        if (!value.stored() || std::find(existing.begin(), existing.end(), name) != existing.end())
            continue;
        if (db_->exec("ALTER TABLE " + quoteIdentifier(store) + " ADD COLUMN " + quoteIdentifier(name) + ";"))
            existing.push_back(name);
    }
}

bool IndexedDB::insert(const std::string& store, const IdbRecord& record)
{
    std::string names;
    std::string places;
    for (const auto& [name, value] : record) {
        if (!value.stored())
            continue;
        names += (names.empty() ? "" : ", ") + quoteIdentifier(name);
        places += places.empty() ? "?" : ", ?";
    }
    if (names.empty())
        return false;
    SqliteStatement statement(db_->handle(), "INSERT INTO " + quoteIdentifier(store) + " (" + names + ") VALUES (" + places + ");");
    int index = 1;
    for (const auto& [name, value] : record) {
        if (value.stored())
            statement.bind(index++, value);
    }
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
    addMissingColumns(store, record);
    return {insert(store, record)};
}

IdbAnswer IndexedDB::put(const std::string& store, const IdbRecord& record)
{
    if (!isOpen() || !usableName(store))
        return {};
    const std::string keyColumn = getKeyPath(store);
    auto key = std::find_if(record.begin(), record.end(), [&](const auto& field) { return field.first == keyColumn; });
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
    const std::string keyColumn = getKeyPath(store);
    const std::string column = keyPath.empty() ? keyColumn : keyPath;
    return selectRows("SELECT * FROM " + quoteIdentifier(store) + " WHERE " + quoteIdentifier(column) + " = ? ORDER BY "
                          + quoteIdentifier(keyColumn) + ";",
                      &key, false);
}

IdbAnswer IndexedDB::remove(const std::string& store, const IdbValue& key)
{
    if (!isOpen() || !usableName(store) || !key.isKey())
        return {};
    SqliteStatement statement(db_->handle(),
                              "DELETE FROM " + quoteIdentifier(store) + " WHERE " + quoteIdentifier(getKeyPath(store)) + " = ?;");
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
        sql += " WHERE " + quoteIdentifier(getKeyPath(store)) + " = ?";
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
    return selectRows("SELECT * FROM " + quoteIdentifier(store) + " ORDER BY " + quoteIdentifier(getKeyPath(store)) + ";", nullptr,
                      true);
}

IdbAnswer IndexedDB::openKeyCursor(const std::string& store, const std::string& keyPath)
{
    if (!isOpen() || !usableName(store) || keyPath.find('\0') != std::string::npos)
        return {};
    const std::string columns = keyPath.empty() ? "*" : quoteIdentifier(keyPath);
    return selectRows("SELECT " + columns + " FROM " + quoteIdentifier(store) + " ORDER BY " + quoteIdentifier(getKeyPath(store)) + ";",
                      nullptr, true);
}

void IndexedDB::createIndex(const std::string& store, const std::string& index, const std::string& keyPath, bool unique)
{
    if (!isOpen() || !usableName(store) || !usableName(index) || !usableName(keyPath) || !hasObjectStore(store))
        return;
    // The column comes first, so that an index on a field no record has brought yet exists.
    addMissingColumns(store, {{keyPath, IdbValue::makeText({})}});
    db_->exec(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quoteIdentifier(index) + " ON " + quoteIdentifier(store)
              + " (" + quoteIdentifier(keyPath) + ");");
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
    return statement.step() ? statement.columnText(0) : std::string();
}

} // namespace tolvan
