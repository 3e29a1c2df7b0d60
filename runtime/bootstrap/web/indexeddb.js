'use strict';
// indexedDB: the web interface (requests with onsuccess / onerror, transactions, object
// stores, indexes, cursors) over the runtime's native databases. The native side answers
// rows as JSON objects (one record each: its key path member is its key), several rows as a
// JSON array, and stores keys in the web's key order. In a row, a Date or bytes is a tagged
// object {"\u0000": kind, "v": milliseconds or base64}, a key that begins with "\u0000" has
// one more in front, and a store without a key path adds the members "\u0000key" (the key)
// and "\u0000value" (a value kept whole, one that is not an object with fields).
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

var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
var base64Values = new Uint8Array(128);
for (var digit = 0; digit < BASE64.length; ++digit)
    base64Values[BASE64.charCodeAt(digit)] = digit;

function bytesOfBase64(text) {
    var padding = text.charAt(text.length - 1) === '=' ? (text.charAt(text.length - 2) === '=' ? 2 : 1) : 0;
    var bytes = new Uint8Array(text.length / 4 * 3 - padding);
    var at = 0;
    for (var i = 0; i < text.length; i += 4) {
        var bits = (base64Values[text.charCodeAt(i) & 127] << 18) | (base64Values[text.charCodeAt(i + 1) & 127] << 12)
            | (base64Values[text.charCodeAt(i + 2) & 127] << 6) | base64Values[text.charCodeAt(i + 3) & 127];
        bytes[at++] = bits >> 16;
        if (at < bytes.length)
            bytes[at++] = (bits >> 8) & 255;
        if (at < bytes.length)
            bytes[at++] = bits & 255;
    }
    return bytes.buffer;
}

var BINARY_KINDS = {
    Int8Array: Int8Array, Uint8Array: Uint8Array, Uint8ClampedArray: Uint8ClampedArray, Int16Array: Int16Array,
    Uint16Array: Uint16Array, Int32Array: Int32Array, Uint32Array: Uint32Array, Float32Array: Float32Array,
    Float64Array: Float64Array
};
if (typeof BigInt64Array === 'function') {
    BINARY_KINDS.BigInt64Array = BigInt64Array;
    BINARY_KINDS.BigUint64Array = BigUint64Array;
}

// A stored value as the script wrote it: tags become Dates and bytes again.
function revive(value) {
    if (value === null || typeof value !== 'object')
        return value;
    if (Array.isArray(value)) {
        for (var i = 0; i < value.length; ++i)
            value[i] = revive(value[i]);
        return value;
    }
    if (Object.prototype.hasOwnProperty.call(value, '\u0000')) {
        var kind = value['\u0000'];
        if (kind === 'Date')
            return new Date(value.v === null ? NaN : value.v);
        var buffer = bytesOfBase64(String(value.v));
        return kind === 'ArrayBuffer' ? buffer : BINARY_KINDS[kind] ? new BINARY_KINDS[kind](buffer) : buffer;
    }
    var copy = {};
    Object.keys(value).forEach(function (key) {
        copy[key.charAt(0) === '\u0000' ? key.slice(1) : key] = revive(value[key]);
    });
    return copy;
}

// The value a row holds, without the store's own members.
function valueOfRow(row) {
    if (row === null || typeof row !== 'object')
        return row;
    if (Object.prototype.hasOwnProperty.call(row, '\u0000value'))
        return revive(row['\u0000value']);
    var value = {};
    Object.keys(row).forEach(function (key) {
        if (key.charAt(0) !== '\u0000')
            value[key] = revive(row[key]);
    });
    return value;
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

function abortedRequest(request) {
    request.readyState = 'done';
    request.result = undefined;
    request.error = domError('AbortError', 'The transaction was aborted, so the request cannot be fulfilled.');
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
// A request of an aborted transaction fails with AbortError instead. A value the store
// cannot clone throws from the call that asked, as in browsers.
function nativeRequest(source, transaction, run, transform) {
    var request = new Request(source, transaction);
    var callbacks = {
        onSuccess: function (answer) {
            if (transaction && transaction.$aborted)
                abortedRequest(request);
            else
                succeed(request, transform ? transform(answer) : answer);
            if (transaction)
                transaction.$end();
        },
        onError: function (code) {
            if (transaction && transaction.$aborted)
                abortedRequest(request);
            else
                failed(request, code);
            if (transaction)
                transaction.$end();
        }
    };
    if (!transaction) {
        run(callbacks);
        return request;
    }
    transaction.$begin();
    try {
        transaction.$run(function () { run(callbacks); }, function () {
            setTimeout(function () { callbacks.onError(0); }, 0);
        });
    } catch (error) {
        transaction.$end();
        throw error;
    }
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
    get: function () { return this.keyOnly ? undefined : valueOfRow(this.entries[this.position]); }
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
    var store = this.storeOf();
    return store.keyPath === null ? store.put(value, this.primaryKey) : store.put(value);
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
    // Empty text: the store's keys come beside its values.
    var keyPath = this.database.nativeDb.store_getKeyPath(name);
    this.keyPath = keyPath === '' ? null : keyPath;
    this.autoIncrement = false;
}

ObjectStore.prototype.$keyOf = function (row) {
    return row ? row[this.keyPath === null ? '\u0000key' : this.keyPath] : undefined;
};
ObjectStore.prototype.$request = function (run, transform) {
    return nativeRequest(this, this.transaction, run, transform);
};
// The record and its key: the key path's member, or the key argument of a store without one.
ObjectStore.prototype.$keyed = function (value, key, keyGiven, what) {
    var where = "Failed to execute '" + what + "' on 'IDBObjectStore': ";
    if (this.keyPath !== null) {
        if (keyGiven)
            throw domError('DataError', where + 'The object store uses in-line keys and the key parameter was provided.');
        if (!value || typeof value !== 'object' || !isKey(value[this.keyPath]))
            throw domError('DataError', where + "Evaluating the object store's key path did not yield a value.");
        return value[this.keyPath];
    }
    if (!keyGiven)
        throw domError('DataError', where + 'The object store uses out-of-line keys and has no key generator and the key '
            + 'parameter was not provided.');
    requireKey(key, what);
    return key;
};
// The value becomes its record in the call, even when the transaction waits for another one's
// writes: the write then stores the value as it was, and a value that cannot be cloned throws
// DataCloneError from the call, as in browsers.
ObjectStore.prototype.$write = function (what, value, key, keyGiven) {
    var store = this;
    var recordKey = this.$keyed(value, key, keyGiven, what);
    var record = this.database.nativeDb.store_record(this.name, what, value);
    return this.$request(function (callbacks) {
        if (what === 'add')
            store.database.nativeDb.store_add(store.name, callbacks, record, recordKey);
        else
            store.database.nativeDb.store_put(store.name, callbacks, store.keyPath || '', record, recordKey);
    }, function () { return recordKey; });
};
ObjectStore.prototype.add = function (value, key) {
    return this.$write('add', value, key, arguments.length > 1);
};
ObjectStore.prototype.put = function (value, key) {
    return this.$write('put', value, key, arguments.length > 1);
};
// The rows whose `keyPath` member (the key for null) equals the key, in key order.
ObjectStore.prototype.$find = function (keyPath, key, transform) {
    var store = this;
    return this.$request(function (callbacks) {
        store.database.nativeDb.store_get(store.name, callbacks, keyPath || '', key);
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
    return this.$find(this.keyPath, key, function (rows) { return rows.length ? valueOfRow(rows[0]) : undefined; });
};
ObjectStore.prototype.getKey = function (key) {
    var store = this;
    requireKey(key, 'getKey');
    return this.$find(this.keyPath, key, function (rows) { return store.$keyOf(rows[0]); });
};
ObjectStore.prototype.getAll = function (key) {
    if (key === undefined || key === null)
        return this.$all(function (rows) { return rows.map(valueOfRow); });
    requireKey(key, 'getAll');
    return this.$find(this.keyPath, key, function (rows) { return rows.map(valueOfRow); });
};
ObjectStore.prototype.getAllKeys = function () {
    var store = this;
    return this.$all(function (rows) { return rows.map(function (row) { return store.$keyOf(row); }); });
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
    var keyOf = function (row) { return store.$keyOf(row); };
    return cursorRequest(this, this.transaction, function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, keyOf, keyOf, false);
};
ObjectStore.prototype.openKeyCursor = function () {
    var store = this;
    var keyOf = function (row) { return store.$keyOf(row); };
    return cursorRequest(this, this.transaction, function (callbacks) {
        store.database.nativeDb.store_openKeyCursor(store.name, callbacks, store.keyPath || '');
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
    var store = this.objectStore;
    return rows.filter(function (row) { return isKey(row[keyPath]); }).sort(function (a, b) {
        return compareKeys(a[keyPath], b[keyPath]) || compareKeys(store.$keyOf(a), store.$keyOf(b));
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
    return this.$rows(key, 'get', function (rows) { return rows.length ? valueOfRow(rows[0]) : undefined; });
};
Index.prototype.getKey = function (key) {
    var store = this.objectStore;
    requireKey(key, 'getKey');
    return this.$rows(key, 'getKey', function (rows) { return store.$keyOf(rows[0]); });
};
Index.prototype.getAll = function (key) {
    return this.$rows(key, 'getAll', function (rows) { return rows.map(valueOfRow); });
};
Index.prototype.getAllKeys = function (key) {
    var store = this.objectStore;
    return this.$rows(key, 'getAllKeys', function (rows) { return rows.map(function (row) { return store.$keyOf(row); }); });
};
Index.prototype.count = function (key) {
    return this.$rows(key, 'count', function (rows) { return rows.length; });
};
Index.prototype.openCursor = function () {
    var index = this;
    var store = this.objectStore;
    return cursorRequest(this, store.transaction, function (callbacks) {
        store.database.nativeDb.store_openCursor(store.name, callbacks);
    }, function (row) { return row[index.keyPath]; }, function (row) { return store.$keyOf(row); }, false,
    function (rows) { return index.$sorted(rows); });
};
Index.prototype.openKeyCursor = function () {
    var request = this.openCursor();
    request.$keyOnly = true;
    return request;
};

// A transaction completes once its requests (and the requests their handlers made) have
// settled: its writes are then kept and "complete" follows in a later task, as in browsers;
// abort() undoes them and "abort" follows instead. Read-write transactions of one database run
// one after another, whichever connection made them: the requests of a later one wait until
// the earlier one ended, since a connection's open write holds the file's lock.
var transactionIds = 0;

// By database name: the read-write transaction that writes now and those that wait for it.
var writeQueues = new Map();
function writeQueue(name) {
    var queue = writeQueues.get(name);
    if (!queue) {
        queue = {writer: null, waiting: []};
        writeQueues.set(name, queue);
    }
    return queue;
}
// The next waiting transaction writes; a queue with nobody in it goes.
function passWrites(name, queue) {
    if (!queue.writer) {
        queue.writer = queue.waiting.shift() || null;
        if (queue.writer)
            queue.writer.$start();
    }
    if (!queue.writer && queue.waiting.length === 0 && writeQueues.get(name) === queue)
        writeQueues['delete'](name);
}

function Transaction(database, names, mode) {
    this.db = database;
    this.mode = mode || 'readonly';
    this.objectStoreNames = typeof names === 'string' ? [names] : Array.prototype.slice.call(names || []);
    this.oncomplete = null;
    this.onerror = null;
    this.onabort = null;
    this.error = null;
    this.$id = ++transactionIds;
    this.$pending = 0;
    this.$done = false;
    this.$aborted = false;
    this.$started = false;
    this.$waiting = [];
    this.$checkLater();
}

Transaction.prototype.$begin = function () {
    ++this.$pending;
};
Transaction.prototype.$end = function () {
    if (--this.$pending === 0)
        this.$checkLater();
};
// Runs a request now, or once the transaction holds the database's writes; `fail` answers
// it when the transaction aborts before that.
Transaction.prototype.$run = function (start, fail) {
    if (this.$aborted) {
        fail();
        return;
    }
    // A request on a transaction that already ended, or whose database was closed, is written
    // at once, as it always was.
    if (this.mode !== 'readwrite' || this.$started || this.$done || this.$unheld || this.db.$claimWrites(this)) {
        start();
        return;
    }
    this.$waiting.push({start: start, fail: fail});
};
Transaction.prototype.$start = function () {
    this.$started = true;
    this.db.nativeDb.trans_begin(this.$id);
    this.$runWaiting();
};
// A request that throws as it starts ends its own transaction and no other: it and the
// requests after it fail, the transaction aborts with the thrown error, and the database's
// next read-write transaction writes.
Transaction.prototype.$runWaiting = function () {
    var waiting = this.$waiting;
    this.$waiting = [];
    for (var i = 0; i < waiting.length; ++i) {
        try {
            waiting[i].start();
        } catch (error) {
            this.$waiting = waiting.slice(i).concat(this.$waiting);
            this.error = error;
            this.abort();
            return;
        }
    }
};
// The database closes: what the transaction wrote is kept now, and what waited is written.
Transaction.prototype.$keepNow = function () {
    if (this.$started && !this.$kept)
        this.$kept = this.db.nativeDb.trans_commit(this.$id);
    this.$unheld = true;
    this.$runWaiting();
};
Transaction.prototype.$checkLater = function () {
    var transaction = this;
    setTimeout(function () {
        if (transaction.$pending > 0 || transaction.$done)
            return;
        transaction.$done = true;
        if (transaction.$aborted) {
            fire(transaction, 'onabort', {type: 'abort', target: transaction});
            return;
        }
        var kept = !transaction.$started || transaction.$kept || transaction.db.nativeDb.trans_commit(transaction.$id);
        transaction.db.$releaseWrites(transaction);
        if (kept) {
            fire(transaction, 'oncomplete', {type: 'complete', target: transaction});
            return;
        }
        transaction.$aborted = true;
        transaction.error = domError('UnknownError', 'The transaction could not be written.');
        fire(transaction, 'onabort', {type: 'abort', target: transaction});
    }, 0);
};
Transaction.prototype.objectStore = function (name) {
    if (this.objectStoreNames.indexOf(name) < 0 || !this.db.nativeDb.trans_objectStore(name, this.mode))
        throw domError('NotFoundError', "Failed to execute 'objectStore' on 'IDBTransaction': The specified object store was not found.");
    return new ObjectStore(this, name);
};
// The upgrade's writes are one with the version it writes: aborting its transaction while the
// handler runs undoes them all and fails the open with AbortError. Once the handler has
// returned the upgrade is written, and its transaction has finished.
Transaction.prototype.abort = function () {
    if (this.mode === 'versionchange') {
        if (!this.$upgrading || this.$aborted)
            throw domError('InvalidStateError', "Failed to execute 'abort' on 'IDBTransaction': The transaction has finished.");
        // "abort" follows with the open's error, not from the timer.
        this.$aborted = true;
        this.$done = true;
        return;
    }
    if (this.$done || this.$aborted)
        throw domError('InvalidStateError', "Failed to execute 'abort' on 'IDBTransaction': The transaction has finished.");
    this.$aborted = true;
    if (this.$started && !this.$kept)
        this.db.nativeDb.trans_abort(this.$id);
    this.db.$releaseWrites(this);
    var waiting = this.$waiting;
    this.$waiting = [];
    waiting.forEach(function (request) { request.fail(); });
    this.$checkLater();
};

function storeNameList(names) {
    var list = names.slice();
    list.contains = function (name) { return list.indexOf(name) >= 0; };
    list.item = function (index) { return index >= 0 && index < list.length ? list[index] : null; };
    return list;
}

function Database(nativeDb, name) {
    this.nativeDb = nativeDb;
    this.name = name;
    this.version = nativeDb.db_version();
    this.onversionchange = null;
    this.onclose = null;
}

// True when `transaction` may write now; otherwise it waits for the one that writes.
Database.prototype.$claimWrites = function (transaction) {
    var queue = writeQueue(this.name);
    if (queue.writer && queue.writer !== transaction) {
        if (queue.waiting.indexOf(transaction) < 0)
            queue.waiting.push(transaction);
        return false;
    }
    if (!queue.writer) {
        queue.writer = transaction;
        transaction.$start();
    }
    return true;
};
Database.prototype.$releaseWrites = function (transaction) {
    var queue = writeQueues.get(this.name);
    if (!queue)
        return;
    var waiting = queue.waiting.indexOf(transaction);
    if (waiting >= 0)
        queue.waiting.splice(waiting, 1);
    if (queue.writer === transaction)
        queue.writer = null;
    passWrites(this.name, queue);
};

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
// As in browsers, the transactions already made keep their writes: they are kept at once, so
// that the file's lock goes with the connection and a new open can upgrade the database. The
// other connections' transactions write after them.
Database.prototype.close = function () {
    var database = this;
    var queue = writeQueues.get(this.name);
    var mine = [];
    if (queue) {
        if (queue.writer && queue.writer.db === this) {
            mine.push(queue.writer);
            queue.writer = null;
        }
        queue.waiting = queue.waiting.filter(function (transaction) {
            if (transaction.db !== database)
                return true;
            mine.push(transaction);
            return false;
        });
    }
    mine.forEach(function (transaction) { transaction.$keepNow(); });
    this.nativeDb.db_close();
    if (queue)
        passWrites(this.name, queue);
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
                    database = new Database(nativeDb, name);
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
                var upgrade = database && database.$upgrade;
                request.result = undefined;
                if (upgrade && upgrade.$aborted) {
                    request.transaction = null;
                    fire(upgrade, 'onabort', {type: 'abort', target: upgrade});
                    abortedRequest(request);
                    return;
                }
                failed(request, code);
            },
            // A throw from the handler reaches the runtime, which then undoes the upgrade, as it
            // does when the handler answers false.
            onUpgradeNeeded: function (nativeDb, oldVersion) {
                database = new Database(nativeDb, name);
                var transaction = new Transaction(database, [], 'versionchange');
                transaction.objectStore = function (storeName) {
                    return new ObjectStore(transaction, storeName);
                };
                database.$upgrade = transaction;
                request.result = database;
                request.transaction = transaction;
                request.readyState = 'done';
                // A throw from the handler aborts the upgrade as abort() does.
                var returned = false;
                transaction.$upgrading = true;
                try {
                    fire(request, 'onupgradeneeded', {type: 'upgradeneeded', target: request,
                                                      oldVersion: oldVersion || 0, newVersion: database.version});
                    returned = true;
                } finally {
                    transaction.$upgrading = false;
                    if (!returned)
                        transaction.$aborted = transaction.$done = true;
                }
                return !transaction.$aborted;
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
