'use strict';
// indexedDB as games use it: an upgrade that makes a store and an index, records with nested
// values and small numbers, reads in key order, an index, put, delete, a reopen that keeps
// the data, clear.
conformance.section('indexeddb', function (line, done) {
    var names = function (list) { return Array.prototype.slice.call(list).join(','); };
    var ids = function (rows) { return rows.map(function (row) { return row.id; }).join(','); };
    var open = function (then) {
        var request = indexedDB.open('conformance', 1);
        request.onupgradeneeded = function (e) {
            var db = request.result;
            var store = db.createObjectStore('saves', {keyPath: 'id'});
            store.createIndex('byLevel', 'level');
            line('upgrade old=' + e.oldVersion + ' new=' + e.newVersion + ' stores=' + names(db.objectStoreNames));
        };
        request.onerror = function () { line('open error'); done(); };
        request.onsuccess = function () { then(request.result); };
    };
    var write = function (db) {
        line('open version=' + db.version + ' stores=' + names(db.objectStoreNames));
        var tx = db.transaction(['saves'], 'readwrite');
        var store = tx.objectStore('saves');
        store.add({id: 1, level: 2, name: '名前', tiny: 0.0000001, third: 1 / 3, nested: {list: [1, 'two', null], flag: true}});
        store.add({id: 'b', level: 1});
        store.add({id: 10, level: 3});
        store.add({id: 9, level: 2});
        store.add({id: 0.0000002, level: 4});
        var duplicate = store.add({id: 9, level: 7});
        duplicate.onerror = function (e) { line('duplicate add error'); e.preventDefault(); };
        tx.oncomplete = function () { read(db); };
    };
    var read = function (db) {
        var tx = db.transaction(['saves'], 'readonly');
        var store = tx.objectStore('saves');
        var seen = {keys: []};
        store.get(1).onsuccess = function (e) { seen.one = JSON.stringify(e.target.result); };
        store.get('missing').onsuccess = function (e) { seen.missing = String(e.target.result); };
        store.getAll().onsuccess = function (e) { seen.all = ids(e.target.result); };
        store.count().onsuccess = function (e) { seen.count = e.target.result; };
        store.count(9).onsuccess = function (e) { seen.countNine = e.target.result; };
        store.index('byLevel').getAll(2).onsuccess = function (e) { seen.levelTwo = ids(e.target.result); };
        var cursor = store.index('byLevel').openCursor();
        seen.levels = [];
        cursor.onsuccess = function () {
            if (!cursor.result) return;
            seen.levels.push(cursor.result.key + ':' + cursor.result.primaryKey);
            cursor.result['continue']();
        };
        var keys = store.openCursor();
        keys.onsuccess = function () {
            if (!keys.result) return;
            seen.keys.push(keys.result.key);
            keys.result['continue']();
        };
        tx.oncomplete = function () {
            line('get 1 ' + seen.one);
            line('get missing ' + seen.missing + ' count=' + seen.count + ' count(9)=' + seen.countNine);
            line('getAll ' + seen.all + ' cursor ' + seen.keys.join(','));
            line('index level 2: ' + seen.levelTwo + ' index cursor ' + seen.levels.join(','));
            change(db);
        };
    };
    var change = function (db) {
        var tx = db.transaction(['saves'], 'readwrite');
        var store = tx.objectStore('saves');
        var seen = {};
        store.put({id: 9, level: 5});
        store['delete'](10);
        store.get(9).onsuccess = function (e) { seen.nine = JSON.stringify(e.target.result); };
        store.count().onsuccess = function (e) { seen.count = e.target.result; };
        tx.oncomplete = function () {
            line('after put and delete: 9=' + seen.nine + ' count=' + seen.count);
            db.close();
            open(reopened);
        };
    };
    var reopened = function (db) {
        var tx = db.transaction('saves', 'readwrite');
        var store = tx.objectStore('saves');
        var seen = {};
        store.get(1).onsuccess = function (e) { seen.tiny = e.target.result.tiny; seen.name = e.target.result.name; };
        store.clear();
        store.count().onsuccess = function (e) { seen.count = e.target.result; };
        tx.oncomplete = function () {
            line('reopened tiny=' + seen.tiny + ' name=' + seen.name + ' after clear count=' + seen.count);
            db.close();
            twoConnections();
        };
    };
    // Two connections to one database: the second one's read-write transaction waits for the
    // first one's to end, and then reads and writes after it.
    var twoConnections = function () {
        var events = [];
        open(function (first) {
            open(function (second) {
                var one = first.transaction('saves', 'readwrite');
                one.objectStore('saves').put({id: 7, level: 1, by: 'first'});
                one.oncomplete = function () { events.push('first complete'); };
                var two = second.transaction('saves', 'readwrite');
                var store = two.objectStore('saves');
                store.get(7).onsuccess = function (e) { events.push('second read ' + (e.target.result || {}).by); };
                var put = store.put({id: 7, level: 2, by: 'second'});
                put.onsuccess = function () { events.push('second put'); };
                put.onerror = function (e) { e.preventDefault(); events.push('second put ' + put.error.name); };
                two.onabort = function () { events.push('second abort'); };
                two.oncomplete = function () {
                    events.push('second complete');
                    var check = first.transaction('saves', 'readonly');
                    check.objectStore('saves').get(7).onsuccess = function (e) { events.push('7 by ' + (e.target.result || {}).by); };
                    check.oncomplete = function () {
                        line('two connections: ' + events.join(', '));
                        first.close();
                        second.close();
                        abortUpgrade();
                    };
                };
            });
        });
    };
    // An upgrade aborted from its handler leaves neither its store nor its version, and a
    // handler that throws does the same.
    var abortUpgrade = function () {
        var events = [];
        var request = indexedDB.open('conformance-aborted', 3);
        request.onupgradeneeded = function () {
            request.result.createObjectStore('lost');
            request.transaction.onabort = function () { events.push('transaction abort'); };
            request.transaction.abort();
            events.push('aborted in handler');
        };
        request.onsuccess = function () { line('aborted upgrade opened'); done(); };
        request.onerror = function (e) {
            e.preventDefault();
            events.push('open ' + request.error.name + ' result=' + request.result);
            line('aborted upgrade: ' + events.join(', '));
            throwInUpgrade();
        };
    };
    var throwInUpgrade = function () {
        var request = indexedDB.open('conformance-aborted', 3);
        request.onupgradeneeded = function (e) {
            line('upgrade again old=' + e.oldVersion + ' stores=' + names(request.result.objectStoreNames));
            request.result.createObjectStore('lost');
            throw new Error('upgrade refused');
        };
        request.onsuccess = function () { line('thrown upgrade opened'); done(); };
        request.onerror = function (e) {
            e.preventDefault();
            line('thrown upgrade: open ' + request.error.name);
            var last = indexedDB.open('conformance-aborted', 3);
            last.onupgradeneeded = function (e) { line('last upgrade old=' + e.oldVersion + ' stores=' + names(last.result.objectStoreNames)); };
            last.onsuccess = function () {
                line('opened version=' + last.result.version);
                last.result.close();
                indexedDB.deleteDatabase('conformance-aborted').onsuccess = function () { done(); };
            };
        };
    };
    var reset = indexedDB.deleteDatabase('conformance');
    reset.onsuccess = function () {
        indexedDB.deleteDatabase('conformance-aborted').onsuccess = function () { open(write); };
    };
});
