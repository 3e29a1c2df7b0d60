'use strict';
// What a page keeps in indexedDB over two runs of one home (?phase=write, then ?phase=read):
// bytes and dates, fields whose names differ only in case, the stored version, an aborted
// transaction, keys given beside the values, a record wider than SQLite's column limit and
// texts in the order of their UTF-16 units. Each line goes to the console as
// "persist: <phase>: <text>", and the run ends with "persist: done".
(function () {
    var phase = /[?&]phase=(\w+)/.exec(location.search);
    phase = phase ? phase[1] : 'write';
    var line = function (text) { console.log('persist: ' + phase + ': ' + text); };
    var WIDE = 2100;

    var hex = function (text) {
        return Array.prototype.map.call(text, function (c) { return c.charCodeAt(0).toString(16); }).join('.');
    };
    var describe = function (value) {
        if (value instanceof ArrayBuffer)
            return 'ArrayBuffer[' + Array.prototype.join.call(new Uint8Array(value), ',') + ']';
        if (ArrayBuffer.isView(value))
            return value.constructor.name + '[' + Array.prototype.join.call(value, ',') + ']';
        if (value instanceof Date)
            return 'Date(' + value.getTime() + ')';
        if (Array.isArray(value))
            return '[' + value.map(describe).join(',') + ']';
        if (value && typeof value === 'object')
            return '{' + Object.keys(value).sort().map(function (key) { return key + ':' + describe(value[key]); }).join(',') + '}';
        return typeof value === 'string' ? JSON.stringify(value) : String(value);
    };
    var request = function (make, then) {
        var r = make();
        r.onsuccess = function () { then(r.result); };
        r.onerror = function (e) { then('error'); if (e && e.preventDefault) e.preventDefault(); };
    };
    var thrown = function (run) {
        try {
            run();
            return 'no throw';
        } catch (e) {
            return e.name;
        }
    };

    var upgrade = function (db) {
        db.createObjectStore('assets', {keyPath: 'id'});
        db.createObjectStore('cases', {keyPath: 'id'});
        db.createObjectStore('kv');
        db.createObjectStore('order', {keyPath: 'k'});
        db.createObjectStore('wide', {keyPath: 'id'});
    };
    var texts = ['\uff61', 'z', '\ud83d\ude00', 'a', '\ue000', '\ud7ff'];

    var write = function (db, next) {
        line('open version=' + db.version + ' kv keyPath=' + db.transaction('kv').objectStore('kv').keyPath);
        var tx = db.transaction(['assets', 'cases', 'kv', 'order', 'wide'], 'readwrite');
        var bytes = new Uint8Array([1, 2, 3, 255, 254, 0]);
        tx.objectStore('assets').put({
            id: 'a', buffer: bytes.buffer, u8: new Uint8Array([9, 8]), f32: new Float32Array([1.5, -2]),
            view: new Int16Array(bytes.buffer, 2, 2), when: new Date(1700000000000),
            nested: {list: [new Uint8Array([7]), new Date(0)], text: 'plain'}
        });
        line('function value: ' + thrown(function () { tx.objectStore('assets').put({id: 'f', run: function () {}}); }));
        var cases = tx.objectStore('cases');
        cases.put({id: 1, level: 1, Level: 99, LEVEL: 5});
        request(function () { return cases.put({ID: 'upper', id: 2}); }, function (key) { line('put ID before id answers ' + key); });
        var kv = tx.objectStore('kv');
        kv.put('text value', 'k1');
        kv.put({a: 1, id: 'inner'}, 'k2');
        kv.put(new Uint8Array([1, 2]), 'k3');
        request(function () { return kv.add(42, 'k4'); }, function (key) { line('add(42, k4) answers ' + key); });
        line('kv put without key: ' + thrown(function () { kv.put('lost'); }) + ', assets put with key: '
             + thrown(function () { tx.objectStore('assets').put({id: 'x'}, 'x'); }));
        var order = tx.objectStore('order');
        texts.forEach(function (text) { order.put({k: text}); });
        var wide = {id: 'wide'};
        for (var i = 0; i < WIDE; ++i)
            wide['f' + i] = i;
        tx.objectStore('wide').put(wide);
        tx.objectStore('wide').put({id: 'wide2', later: 'after the limit', f7: 'seven'});
        tx.oncomplete = function () { line('written'); aborts(db, next); };
    };

    // An abort undoes what the transaction wrote, also what an earlier request of it wrote.
    var aborts = function (db, next) {
        var events = [];
        var tx = db.transaction('assets', 'readwrite');
        var store = tx.objectStore('assets');
        store.put({id: 'aborted', n: 1});
        request(function () { return store.put({id: 'a', replaced: true}); }, function (result) {
            events.push('put ' + result);
            tx.abort();
            line('abort twice: ' + thrown(function () { tx.abort(); }));
        });
        tx.oncomplete = function () { events.push('complete'); };
        tx.onabort = function () {
            events.push('abort');
            setTimeout(function () {
                line('aborted transaction events: ' + events.join(','));
                next();
            }, 50);
        };
    };

    var read = function (db, then) {
        line('open version=' + db.version + ' stores=' + Array.prototype.slice.call(db.objectStoreNames).join(','));
        var tx = db.transaction(['assets', 'cases', 'kv', 'order', 'wide'], 'readonly');
        var seen = {};
        request(function () { return tx.objectStore('assets').get('a'); }, function (v) { seen.a = describe(v); });
        request(function () { return tx.objectStore('assets').get('aborted'); }, function (v) { seen.aborted = describe(v); });
        request(function () { return tx.objectStore('assets').get('f'); }, function (v) { seen.f = describe(v); });
        request(function () { return tx.objectStore('cases').getAll(); }, function (v) { seen.cases = describe(v); });
        request(function () { return tx.objectStore('cases').get('upper'); }, function (v) { seen.upper = describe(v); });
        request(function () { return tx.objectStore('kv').getAllKeys(); }, function (v) { seen.kvKeys = describe(v); });
        request(function () { return tx.objectStore('kv').getAll(); }, function (v) { seen.kv = describe(v); });
        request(function () { return tx.objectStore('order').getAllKeys(); }, function (v) { seen.order = v.map(hex).join(' '); });
        request(function () { return tx.objectStore('wide').get('wide'); }, function (v) {
            var keys = Object.keys(v);
            seen.wide = 'fields=' + keys.length + ' f0=' + v.f0 + ' f1999=' + v.f1999 + ' f' + (WIDE - 1) + '=' + v['f' + (WIDE - 1)];
        });
        request(function () { return tx.objectStore('wide').get('wide2'); }, function (v) { seen.wide2 = describe(v); });
        tx.oncomplete = function () {
            line('assets a ' + seen.a);
            line('assets aborted ' + seen.aborted + ' f ' + seen.f);
            line('cases ' + seen.cases + ' get(upper) ' + seen.upper);
            line('kv keys ' + seen.kvKeys + ' values ' + seen.kv);
            line('order ' + seen.order + ' cmp ' + indexedDB.cmp('\uff61', '\ud83d\ude00'));
            line('wide ' + seen.wide + ' wide2 ' + seen.wide2);
            then();
        };
    };

    // The common reopening: the next version, which makes its store, right after a write that
    // the closing connection still keeps.
    var reopen = function (db, then) {
        var version = db.version;
        db.transaction('kv', 'readwrite').objectStore('kv').put('put right before close v' + version, 'k' + version);
        db.close();
        var r = indexedDB.open('persist', version + 1);
        r.onupgradeneeded = function (e) {
            line('upgrade ' + e.oldVersion + ' to ' + e.newVersion);
            r.result.createObjectStore('v' + (version + 1));
        };
        r.onsuccess = function () {
            var later = r.result;
            request(function () { return later.transaction('kv').objectStore('kv').get('k' + version); }, function (value) {
                line('after the reopening ' + describe(value));
                then(later);
            });
        };
        r.onerror = function () { line('reopen error'); console.log('persist: done'); };
    };

    var finish = function (db) {
        db.close();
        console.log('persist: done');
    };
    var open = indexedDB.open('persist');
    open.onupgradeneeded = function () { upgrade(open.result); };
    open.onerror = function () { line('open error'); console.log('persist: done'); };
    open.onsuccess = function () {
        var db = open.result;
        if (phase === 'write')
            write(db, function () { read(db, function () { reopen(db, finish); }); });
        else
            read(db, function () { reopen(db, function (later) { line('version ' + later.version); finish(later); }); });
    };
})();
