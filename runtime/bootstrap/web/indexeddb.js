'use strict';
// indexedDB: the web interface (requests with onsuccess / onerror, transactions, object
// stores, indexes, cursors) over the runtime's native databases. The native side answers
// rows as JSON objects (one record each: its key path member is its key), several rows as a
// JSON array, and stores keys in the web's key order.
var native = require('shared/native');
var setTimeout = require('shared/timerFunctions').setTimeout;

function domError(name, message) {
    var error = new Error(message);
    error.name = name;
    return error;
}

function isKey(value) {
    return typeof value === 'string' || (typeof value === 'number' && !isNaN(value));
}

function requireKey(value, what) {
    if (!isKey(value))
        throw domError('DataError', "Failed to execute '" + what + "': The parameter is not a valid key.");
}

function Request(source, transaction) {
    this.result = undefined;
    this.error = null;
    this.readyState = 'pending';
    this.source = source || null;
    this.transaction = transaction || null;
    this.onsuccess = null;
    this.onerror = null;
}

function fire(request, name, event) {
    if (typeof request[name] !== 'function')
        return;
    event = event || {type: name.slice(2), target: request};
    // A failed request does not undo its transaction here, so there is nothing to prevent.
    event.preventDefault = event.stopPropagation = function () {};
    request[name](event);
}

function succeed(request, result) {
    request.readyState = 'done';
    request.result = result;
    fire(request, 'onsuccess');
}

function failed(request, code) {
    request.readyState = 'done';
    request.error = {code: typeof code === 'number' && code >= 0 ? code : 0, message: 'indexedDB error', name: 'Error'};
    fire(request, 'onerror');
}

// The rows of an answer: none for empty text, one object, or an array of them.
function rowsOf(text) {
    if (typeof text !== 'string' || text === '')
        return [];
    try {
        var parsed = JSON.parse(text);
        return Array.isArray(parsed) ? parsed : [parsed];
    } catch (error) {
        return [];
    }
}

// A request whose native answer comes through a callback object; `transform` turns the
// answer into the result. The transaction learns when it settles.
function nativeRequest(source, transaction, run, transform) {
    var request = new Request(source, transaction);
    if (transaction)
        transaction.$begin();
    run({
        onSuccess: function (answer) {
            succeed(request, transform ? transform(answer) : answer);
            if (transaction)
                transaction.$end();
        },
        onError: function (code) {
            failed(request, code);
            if (transaction)
                transaction.$end();
        }
    });
    return request;
}

// Entries are rows; `keyOf` gives an entry's key, `primaryKeyOf` its record's key.
function Cursor(request, source, entries, keyOf, primaryKeyOf, keyOnly) {
    this.request = request;
    this.source = source;
    this.entries = entries;
    this.position = 0;
    this.keyOf = keyOf;
    this.primaryKeyOf = primaryKeyOf;
    this.keyOnly = keyOnly;
    this.direction = 'next';
}

Object.defineProperty(Cursor.prototype, 'key', {
    get: function () { return this.keyOf(this.entries[this.position]); }
});
Object.defineProperty(Cursor.prototype, 'primaryKey', {
    get: function () { return this.primaryKeyOf(this.entries[this.position]); }
});
Object.defineProperty(Cursor.prototype, 'value', {
    get: function () { return this.keyOnly ? undefined : this.entries[this.position]; }
});

// Like the browser's, the next step arrives in a later task, never inside continue().
Cursor.prototype.advance = function (count) {
    var cursor = this;
    var transaction = cursor.request.transaction;
    cursor.position += Math.max(1, count | 0);
    if (transaction)
        transaction.$begin();
    setTimeout(function () {
        cursor.request.result = cursor.position < cursor.entries.length ? cursor : null;
        fire(cursor.request, 'onsuccess');
        if (transaction)
            transaction.$end();
    }, 0);
};
Cursor.prototype['continue'] = function () {
    this.advance(1);
};
Cursor.prototype.update = function (value) {
    return this.storeOf().put(value);
};
Cursor.prototype['delete'] = function () {
    return this.storeOf()['delete'](this.primaryKey);
};
Cursor.prototype.storeOf = function () {
    return this.source instanceof Index ? this.source.objectStore : this.source;
};

// The rows arrive as text; the request's result is the cursor over them (null for none).
function cursorRequest(source, transaction, run, keyOf, primaryKeyOf, keyOnly, filter) {
    var request = nativeRequest(source, transaction, run, function (text) {
        var entries = filter ? filter(rowsOf(text)) : rowsOf(text);
        return entries.length > 0 ? new Cursor(request, source, entries, keyOf, primaryKeyOf, request.$keyOnly) : null;
    });
    request.$keyOnly = keyOnly;
    return request;
}

function compareKeys(first, second) {
    return native.indexedDB.cmp(first, second);
}

function ObjectStore(transaction, name) {
    this.transaction = transaction;
    this.database = transaction.db;
    this.name = name;
    this.keyPath = this.database.nativeDb.store_getKeyPath(name);
    this.autoIncrement = false;
}

ObjectStore.prototype.$request = function (run, transform) {
    return nativeRequest(this, this.transaction, run, transform);
};
ObjectStore.prototype.$record = function (value, what) {
    if (!value || typeof value !== 'object' || !isKey(value[this.keyPath]))
        throw domError('DataError', "Failed to execute '" + what + "' on 'IDBObjectStore': Evaluating the object store's "
            + 'key path did not yield a value.');
    return value;
};
ObjectStore.prototype.add = function (value) {
    var store = this;
    var record = this.$record(value, 'add');
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_add(store.name, callbacks, record);
    }, function () { return record[store.keyPath]; });
};
ObjectStore.prototype.put = function (value) {
    var store = this;
    var record = this.$record(value, 'put');
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_put(store.name, callbacks, store.keyPath, record);
    }, function () { return record[store.keyPath]; });
};
// The records whose `keyPath` member equals the key, in key order.
ObjectStore.prototype.$find = function (keyPath, key, transform) {
    var store = this;
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_get(store.name, callbacks, keyPath, key);
    }, function (text) { return transform(rowsOf(text)); });
};
ObjectStore.prototype.$all = function (transform) {
    var store = this;
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, function (text) { return transform(rowsOf(text)); });
};
ObjectStore.prototype.get = function (key) {
    requireKey(key, 'get');
    return this.$find(this.keyPath, key, function (rows) { return rows[0]; });
};
ObjectStore.prototype.getKey = function (key) {
    var keyPath = this.keyPath;
    requireKey(key, 'getKey');
    return this.$find(keyPath, key, function (rows) { return rows.length ? rows[0][keyPath] : undefined; });
};
ObjectStore.prototype.getAll = function (key) {
    if (key === undefined || key === null)
        return this.$all(function (rows) { return rows; });
    requireKey(key, 'getAll');
    return this.$find(this.keyPath, key, function (rows) { return rows; });
};
ObjectStore.prototype.getAllKeys = function () {
    var keyPath = this.keyPath;
    return this.$all(function (rows) { return rows.map(function (row) { return row[keyPath]; }); });
};
ObjectStore.prototype['delete'] = function (key) {
    var store = this;
    requireKey(key, 'delete');
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_delete(store.name, callbacks, key);
    }, function () { return undefined; });
};
ObjectStore.prototype.clear = function () {
    var store = this;
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_clear(store.name, callbacks);
    }, function () { return undefined; });
};
ObjectStore.prototype.count = function (key) {
    var store = this;
    if (key !== undefined)
        requireKey(key, 'count');
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_count(store.name, callbacks, key);
    });
};
ObjectStore.prototype.createIndex = function (name, keyPath, options) {
    this.database.nativeDb.store_createIndex(this.name, name, keyPath, !!(options && options.unique));
    return new Index(this, name, keyPath, !!(options && options.unique));
};
ObjectStore.prototype.deleteIndex = function (name) {
    this.database.nativeDb.store_deleteIndex(this.name, name);
};
ObjectStore.prototype.index = function (name) {
    var keyPath = this.database.nativeDb.store_indexKeyPath(this.name, name);
    if (!keyPath)
        throw domError('NotFoundError', "Failed to execute 'index' on 'IDBObjectStore': The specified index was not found.");
    return new Index(this, name, keyPath, false);
};
ObjectStore.prototype.openCursor = function () {
    var store = this;
    var keyOf = function (row) { return row[store.keyPath]; };
    return cursorRequest(this, this.transaction, function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, keyOf, keyOf, false);
};
ObjectStore.prototype.openKeyCursor = function () {
    var store = this;
    var keyOf = function (row) { return row[store.keyPath]; };
    return cursorRequest(this, this.transaction, function (callbacks) {
        store.database.nativeDb.store_openKeyCursor(store.name, callbacks, store.keyPath);
    }, keyOf, keyOf, true);
};

// An index answers from its store's records, ordered by its own key path (then by the
// records' keys); records without that member are not in it.
function Index(store, name, keyPath, unique) {
    this.objectStore = store;
    this.name = name;
    this.keyPath = keyPath;
    this.unique = unique;
}

Index.prototype.$sorted = function (rows) {
    var keyPath = this.keyPath;
    var storeKeyPath = this.objectStore.keyPath;
    return rows.filter(function (row) { return isKey(row[keyPath]); }).sort(function (a, b) {
        return compareKeys(a[keyPath], b[keyPath]) || compareKeys(a[storeKeyPath], b[storeKeyPath]);
    });
};
// The index's records equal to the key, or all of them in index order without one.
Index.prototype.$rows = function (key, what, transform) {
    var index = this;
    if (key === undefined || key === null)
        return this.objectStore.$all(function (rows) { return transform(index.$sorted(rows)); });
    requireKey(key, what);
    return this.objectStore.$find(this.keyPath, key, transform);
};
Index.prototype.get = function (key) {
    requireKey(key, 'get');
    return this.$rows(key, 'get', function (rows) { return rows[0]; });
};
Index.prototype.getKey = function (key) {
    var storeKeyPath = this.objectStore.keyPath;
    requireKey(key, 'getKey');
    return this.$rows(key, 'getKey', function (rows) { return rows.length ? rows[0][storeKeyPath] : undefined; });
};
Index.prototype.getAll = function (key) {
    return this.$rows(key, 'getAll', function (rows) { return rows; });
};
Index.prototype.getAllKeys = function (key) {
    var storeKeyPath = this.objectStore.keyPath;
    return this.$rows(key, 'getAllKeys', function (rows) { return rows.map(function (row) { return row[storeKeyPath]; }); });
};
Index.prototype.count = function (key) {
    return this.$rows(key, 'count', function (rows) { return rows.length; });
};
Index.prototype.openCursor = function () {
    var index = this;
    var store = this.objectStore;
    return cursorRequest(this, store.transaction, function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, function (row) { return row[index.keyPath]; }, function (row) { return row[store.keyPath]; }, false,
    function (rows) { return index.$sorted(rows); });
};
Index.prototype.openKeyCursor = function () {
    var request = this.openCursor();
    request.$keyOnly = true;
    return request;
};

// A transaction completes once its requests (and the requests their handlers made) have
// settled: "complete" then follows in a later task, as in browsers.
function Transaction(database, names, mode) {
    this.db = database;
    this.mode = mode || 'readonly';
    this.objectStoreNames = typeof names === 'string' ? [names] : Array.prototype.slice.call(names || []);
    this.oncomplete = null;
    this.onerror = null;
    this.onabort = null;
    this.$pending = 0;
    this.$done = false;
    this.$checkLater();
}

Transaction.prototype.$begin = function () {
    ++this.$pending;
};
Transaction.prototype.$end = function () {
    if (--this.$pending === 0)
        this.$checkLater();
};
Transaction.prototype.$checkLater = function () {
    var transaction = this;
    setTimeout(function () {
        if (transaction.$pending > 0 || transaction.$done)
            return;
        transaction.$done = true;
        fire(transaction, 'oncomplete', {type: 'complete', target: transaction});
    }, 0);
};
Transaction.prototype.objectStore = function (name) {
    if (this.objectStoreNames.indexOf(name) < 0 || !this.db.nativeDb.trans_objectStore(name, this.mode))
        throw domError('NotFoundError', "Failed to execute 'objectStore' on 'IDBTransaction': The specified object store was not found.");
    return new ObjectStore(this, name);
};
Transaction.prototype.abort = function () {};

function storeNameList(names) {
    var list = names.slice();
    list.contains = function (name) { return list.indexOf(name) >= 0; };
    list.item = function (index) { return index >= 0 && index < list.length ? list[index] : null; };
    return list;
}

function Database(nativeDb, name, version) {
    this.nativeDb = nativeDb;
    this.name = name;
    this.version = version;
    this.onversionchange = null;
    this.onclose = null;
}

Object.defineProperty(Database.prototype, 'objectStoreNames', {
    get: function () {
        var names;
        try {
            names = JSON.parse(this.nativeDb.db_objectStoreNames());
        } catch (error) {
            names = [];
        }
        return storeNameList(Array.isArray(names) ? names : []);
    }
});

Database.prototype.createObjectStore = function (name, options) {
    this.nativeDb.db_createObjectStore(name, options || {});
    var store = new ObjectStore(this.$upgrade || new Transaction(this, [name], 'versionchange'), name);
    store.autoIncrement = !!(options && options.autoIncrement);
    return store;
};
Database.prototype.deleteObjectStore = function (name) {
    this.nativeDb.db_deleteObjectStore(name);
};
Database.prototype.transaction = function (names, mode) {
    return new Transaction(this, names, mode);
};
Database.prototype.close = function () {
    this.nativeDb.db_close();
};

var indexedDB = {
    open: function (name, version) {
        var request = new Request();
        var database = null;
        request.onblocked = null;
        request.onupgradeneeded = null;
        native.indexedDB.open(name, version, {
            onSuccess: function (nativeDb) {
                if (!database || database.nativeDb !== nativeDb)
                    database = new Database(nativeDb, name, version);
                database.$upgrade = null;
                request.transaction = null;
                succeed(request, database);
            },
            onError: function (code) {
                request.readyState = 'done';
                if (code === -1) {
                    fire(request, 'onblocked');
                    return;
                }
                request.result = undefined;
                failed(request, code);
            },
            // A throw from the handler reaches the runtime, which then undoes the upgrade.
            onUpgradeNeeded: function (nativeDb, oldVersion) {
                database = new Database(nativeDb, name, version);
                var transaction = new Transaction(database, [], 'versionchange');
                transaction.objectStore = function (storeName) {
                    return new ObjectStore(transaction, storeName);
                };
                database.$upgrade = transaction;
                request.result = database;
                request.transaction = transaction;
                request.readyState = 'done';
                fire(request, 'onupgradeneeded', {type: 'upgradeneeded', target: request, oldVersion: oldVersion || 0,
                                                  newVersion: version});
            }
        });
        return request;
    },
    deleteDatabase: function (name) {
        var request = new Request();
        native.indexedDB.deleteDatabase(name, {
            onSuccess: function () { succeed(request, undefined); },
            onError: function (code) { failed(request, code); }
        });
        return request;
    },
    cmp: function (first, second) {
        requireKey(first, 'cmp');
        requireKey(second, 'cmp');
        return compareKeys(first, second);
    }
};

exports.indexedDB = indexedDB;
