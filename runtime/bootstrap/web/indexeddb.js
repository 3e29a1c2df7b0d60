'use strict';
// indexedDB: the web interface (requests with onsuccess / onerror, transactions, object
// stores, cursors) over the runtime's native databases.
var native = require('shared/native');

function Request() {
    this.result = undefined;
    this.error = null;
    this.readyState = 'pending';
    this.onsuccess = null;
    this.onerror = null;
}

function fire(request, name, event) {
    if (typeof request[name] === 'function')
        request[name](event || {type: name.slice(2), target: request});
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

function parseJson(text) {
    if (typeof text !== 'string' || text === '')
        return text === '' ? undefined : text;
    try {
        return JSON.parse(text);
    } catch (error) {
        return text;
    }
}

// A request whose native answer comes through a callback object; `transform` turns the
// answer into the result.
function nativeRequest(run, transform) {
    var request = new Request();
    run({
        onSuccess: function (answer) {
            succeed(request, transform ? transform(answer) : answer);
        },
        onError: function (code) {
            failed(request, code);
        }
    });
    return request;
}

function Cursor(request, entries, keyOnly) {
    this.request = request;
    this.entries = entries;
    this.position = 0;
    this.keyOnly = keyOnly;
}

function entryKey(entry) {
    return entry && typeof entry === 'object' && 'key' in entry ? entry.key : entry;
}

function entryValue(entry) {
    return entry && typeof entry === 'object' && 'value' in entry ? entry.value : entry;
}

Object.defineProperty(Cursor.prototype, 'key', {
    get: function () { return entryKey(this.entries[this.position]); }
});
Object.defineProperty(Cursor.prototype, 'primaryKey', {
    get: function () { return entryKey(this.entries[this.position]); }
});
Object.defineProperty(Cursor.prototype, 'value', {
    get: function () { return this.keyOnly ? undefined : entryValue(this.entries[this.position]); }
});

Cursor.prototype.advance = function (count) {
    this.position += Math.max(1, count | 0);
    this.request.result = this.position < this.entries.length ? this : null;
    fire(this.request, 'onsuccess');
};
Cursor.prototype['continue'] = function () {
    this.advance(1);
};
Cursor.prototype['delete'] = function () {
    this.entries = [];
};
Cursor.prototype.update = function () {};
Cursor.prototype.continuePrimaryKey = function () {};

function cursorRequest(run, keyOnly) {
    var request = new Request();
    run({
        onSuccess: function (text) {
            var entries = parseJson(text);
            if (!Array.isArray(entries))
                entries = [];
            var cursor = new Cursor(request, entries, keyOnly);
            succeed(request, entries.length > 0 ? cursor : null);
        },
        onError: function (code) {
            failed(request, code);
        }
    });
    return request;
}

function ObjectStore(database, name) {
    this.database = database;
    this.name = name;
    this.keyPath = database.nativeDb.store_getKeyPath(name);
}

ObjectStore.prototype.add = function (value) {
    var store = this;
    if (!value || value[this.keyPath] === undefined)
        return undefined;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_add(store.name, callbacks, value, value[store.keyPath]);
    }, function () { return value[store.keyPath]; });
};
ObjectStore.prototype.put = function (value, key) {
    var store = this;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_put(store.name, callbacks, store.keyPath, value, key);
    }, function () { return value && value[store.keyPath]; });
};
ObjectStore.prototype.get = function (key) {
    var store = this;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_get(store.name, callbacks, store.keyPath, key);
    }, parseJson);
};
ObjectStore.prototype.getAll = function () {
    return this.get('id');
};
ObjectStore.prototype.getKey = ObjectStore.prototype.get;
ObjectStore.prototype.getAllKeys = ObjectStore.prototype.getAll;
ObjectStore.prototype['delete'] = function (key) {
    var store = this;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_delete(store.name, callbacks, key);
    }, function () { return undefined; });
};
ObjectStore.prototype.clear = function () {
    var store = this;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_clear(store.name, callbacks);
    }, function () { return undefined; });
};
ObjectStore.prototype.count = function (key) {
    var store = this;
    return nativeRequest(function (callbacks) {
        store.database.nativeDb.store_count(store.name, callbacks, key === undefined ? '' : String(key));
    });
};
ObjectStore.prototype.createIndex = function (name, keyPath, options) {
    this.database.nativeDb.store_createIndex(this.name, name, keyPath, !!(options && options.unique));
    return new Index(this, name);
};
ObjectStore.prototype.deleteIndex = function (name) {
    this.database.nativeDb.store_deleteIndex(this.name, name);
};
ObjectStore.prototype.index = function (name) {
    return new Index(this, name);
};
ObjectStore.prototype.openCursor = function () {
    var store = this;
    return cursorRequest(function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, false);
};
ObjectStore.prototype.openKeyCursor = function () {
    var store = this;
    return cursorRequest(function (callbacks) {
        store.database.nativeDb.store_openKeyCursor(store.name, callbacks, store.keyPath);
    }, true);
};

// Indexes answer from their store.
function Index(store, name) {
    this.objectStore = store;
    this.name = name;
}
['get', 'getAll', 'getKey', 'getAllKeys', 'count', 'openCursor', 'openKeyCursor'].forEach(function (method) {
    Index.prototype[method] = function () {
        return ObjectStore.prototype[method].apply(this.objectStore, arguments);
    };
});

function Transaction(database, names, mode) {
    this.db = database;
    this.mode = mode;
    this.names = typeof names === 'string' ? [names] : Array.prototype.slice.call(names || []);
}

Transaction.prototype.objectStore = function (name) {
    if (this.names.indexOf(name) < 0 || !this.db.nativeDb.trans_objectStore(name, this.mode))
        return undefined;
    return new ObjectStore(this.db, name);
};

function Database(nativeDb, name) {
    this.nativeDb = nativeDb;
    this.name = name;
    this.onversionchange = null;
}

Database.prototype.createObjectStore = function (name, options) {
    this.nativeDb.db_createObjectStore(name, options || {});
    return new ObjectStore(this, name);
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
        request.onblocked = null;
        request.onupgradeneeded = null;
        native.indexedDB.open(name, version, {
            onSuccess: function (nativeDb) {
                if (!(request.result instanceof Database) || request.result.nativeDb !== nativeDb)
                    request.result = new Database(nativeDb, name);
                succeed(request, request.result);
            },
            onError: function (code) {
                request.readyState = 'done';
                if (code === -1) {
                    fire(request, 'onblocked');
                    return;
                }
                failed(request, code);
            },
            onUpgradeNeeded: function (nativeDb) {
                var database = new Database(nativeDb, name);
                request.result = database;
                request.transaction = new Transaction(database, [], 'versionchange');
                request.transaction.objectStore = function (storeName) {
                    return new ObjectStore(database, storeName);
                };
                fire(request, 'onupgradeneeded', {type: 'upgradeneeded', target: request, newVersion: version});
                if (typeof database.onversionchange === 'function')
                    database.onversionchange({type: 'versionchange', target: database});
            }
        });
        return request;
    },
    deleteDatabase: function (name) {
        native.indexedDB.deleteDatabase(name);
    },
    cmp: function (first, second) {
        return native.indexedDB.cmp(first, second);
    }
};

exports.indexedDB = indexedDB;
