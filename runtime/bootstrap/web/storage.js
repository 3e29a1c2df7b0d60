'use strict';
// localStorage and sessionStorage over the runtime's stores.
var native = require('shared/native');

function makeStorage(prefix) {
    return {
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
}

exports.localStorage = makeStorage('localStorage');
exports.sessionStorage = makeStorage('sessionStorage');
