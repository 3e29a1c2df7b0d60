#pragma once
// One open script database: its SQLite connection and the store operations on it. Stores
// are tables with the key column as primary key; records are rows, their fields columns.
// Every operation runs synchronously on the main thread. After `close` (or the removal of
// its file) the object stays valid and every operation fails without touching SQLite.

#include "runtime/core/NativeObject.h"
#include "runtime/io/indexeddb/IdbValue.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class SqliteDatabase;

// The outcome of one request: ok, and its text (rows as JSON) or its count.
struct IdbAnswer {
    bool ok = false;
    std::string text;
    double count = 0;
};

class IndexedDB : public NativeObject {
public:
    IndexedDB(std::unique_ptr<SqliteDatabase> db, std::string path);
    ~IndexedDB() override;

    void ensureJsObject(JSContextRef context) override;

    // Every database object alive, for closing them by file.
    static const std::vector<IndexedDB*>& liveDatabases();

    const std::string& path() const { return path_; }
    bool isOpen() const;
    void close();
    // The database's version: the stored one, or the one its upgrade is writing.
    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }

    // A script transaction's writes, undone together when it aborts. `id` names it; one
    // is open at a time per connection.
    bool beginTransaction(int id);
    bool commitTransaction(int id);
    void abortTransaction(int id);

    // The upgrade runs in one transaction: the new version is written when the script's
    // handler has finished, and nothing of a failed upgrade stays.
    bool beginUpgrade();
    bool finishUpgrade(int version);
    void abortUpgrade();

    void createObjectStore(const std::string& store, const std::string& keyPath);
    void deleteObjectStore(const std::string& store);
    bool hasObjectStore(const std::string& store);
    // The key path of the store: its key column's field, empty text for a store whose keys
    // are given beside the values, "id" when there is no such store.
    std::string getKeyPath(const std::string& store);
    // The stores' names as a sorted JSON array.
    std::string objectStoreNames();

    IdbAnswer add(const std::string& store, const IdbRecord& record);
    // Replaces the record with the same key, or adds it.
    IdbAnswer put(const std::string& store, const IdbRecord& record);
    // The rows whose `keyPath` column equals the key, in key order: one row's object, a JSON
    // array when several match, empty text for none.
    IdbAnswer get(const std::string& store, const std::string& keyPath, const IdbValue& key);
    IdbAnswer remove(const std::string& store, const IdbValue& key);
    IdbAnswer clear(const std::string& store);
    // Counts the rows whose key equals `key`; every row when the key is missing.
    IdbAnswer count(const std::string& store, const IdbValue& key);
    // Every row (or only the `keyPath` column) as a JSON array in key order.
    IdbAnswer openCursor(const std::string& store);
    IdbAnswer openKeyCursor(const std::string& store, const std::string& keyPath);

    void createIndex(const std::string& store, const std::string& index, const std::string& keyPath, bool unique);
    void deleteIndex(const std::string& store, const std::string& index);
    // The column of the store's index, or empty text when the store has no such index.
    std::string indexKeyPath(const std::string& store, const std::string& index);

private:
    // Where a record's fields go: each to its column (added when missing), and those past the
    // column limit together into kFieldsColumn.
    struct ColumnPlan {
        std::vector<std::pair<std::string, const IdbValue*>> columns;
        std::vector<std::pair<std::string, const IdbValue*>> overflow;
        bool failed = false;
    };

    std::string keyColumn(const std::string& store);
    std::vector<std::string> columns(const std::string& store);
    ColumnPlan planColumns(const std::string& store, const IdbRecord& record);
    bool insert(const std::string& store, const ColumnPlan& plan);
    IdbAnswer selectRows(const std::string& sql, const IdbValue* key, bool asArray);

    std::unique_ptr<SqliteDatabase> db_;
    std::string path_;
    int version_ = 0;
};

} // namespace tolvan
