'use strict';
// localStorage and sessionStorage over the runtime's stores.
var native = require('shared/native');

// The stored keys, in the store's order; none when the store's list cannot be read.
function keysOf(prefix) {
    try {
        var keys = JSON.parse(native[prefix + 'GetItemKeyList']());
        return Array.isArray(keys) ? keys : [];
    } catch (error) {
        return [];
    }
}

function makeStorage(prefix) {
    var storage = {
        getItem: function (key) {
            return native[prefix + 'GetItem'](String(key));
        },
        setItem: function (key, value) {
            native[prefix + 'SetItem'](String(key), String(value));
        },
        removeItem: function (key) {
            native[prefix + 'RemoveItem'](String(key));
        },
        clear: function () {
            native[prefix + 'Clear']();
        }
    };
    // Enumeration where the runtime lists the store's keys (the session store lists none).
    if (typeof native[prefix + 'GetItemKeyList'] !== 'function')
        return storage;
    // The name of the index-th key, or null past the end.
    storage.key = function (index) {
        var keys = keysOf(prefix);
        var position = Number(index) | 0;
        return position >= 0 && position < keys.length ? String(keys[position]) : null;
    };
    Object.defineProperty(storage, 'length', {
        enumerable: true,
        get: function () { return keysOf(prefix).length; }
    });
    return storage;
}

exports.localStorage = makeStorage('localStorage');
exports.sessionStorage = makeStorage('sessionStorage');
