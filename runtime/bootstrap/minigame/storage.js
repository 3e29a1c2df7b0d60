'use strict';
// Storage: values kept as JSON text in the runtime's persistent local store.
var native = require('shared/native');
var callbacks = require('./callbacks');

function setStorageSync(key, data) {
    native.localStorageSetItem(String(key), JSON.stringify(data));
}

function getStorageSync(key) {
    var text = native.localStorageGetItem(String(key));
    if (text === null || text === undefined)
        return null;
    try {
        return JSON.parse(text);
    } catch (error) {
        console.error('getStorageSync(' + key + '): ' + error);
        return undefined;
    }
}

function keyList() {
    return JSON.parse(native.localStorageGetItemKeyList());
}

function install(api) {
    api.setStorageSync = setStorageSync;
    api.setStorage = function (options) {
        if (!options || typeof options.key !== 'string') {
            callbacks.deferredFail(options, 'setStorage');
            return;
        }
        setStorageSync(options.key, options.data);
        callbacks.deferredSuccess(options, 'setStorage');
    };
    api.getStorageSync = getStorageSync;
    api.getStorage = function (options) {
        if (!options || typeof options.key !== 'string') {
            callbacks.deferredFail(options, 'getStorage');
            return;
        }
        var text = native.localStorageGetItem(options.key);
        if (text === null || text === undefined) {
            callbacks.deferredFail(options, {errMsg: 'getStorage:fail data not found'});
            return;
        }
        var data;
        try {
            data = JSON.parse(text);
        } catch (error) {
            callbacks.deferredFail(options, {errMsg: 'getStorage:fail ' + error});
            return;
        }
        callbacks.deferredSuccess(options, {errMsg: 'getStorage:ok', data: data});
    };
    api.removeStorageSync = function (key) { native.localStorageRemoveItem(String(key)); };
    api.removeStorage = function (options) {
        if (!options || typeof options.key !== 'string') {
            callbacks.deferredFail(options, 'removeStorage');
            return;
        }
        native.localStorageRemoveItem(options.key);
        callbacks.deferredSuccess(options, 'removeStorage');
    };
    api.clearStorageSync = function () { native.localStorageClear(); };
    api.clearStorage = function (options) {
        native.localStorageClear();
        callbacks.deferredSuccess(options, 'clearStorage');
    };
    api.getStorageInfoSync = function () {
        try {
            return keyList();
        } catch (error) {
            console.error('getStorageInfoSync: ' + error);
            return [];
        }
    };
    api.getStorageInfo = function (options) {
        if (!options) {
            callbacks.deferredFail(options, 'getStorageInfo');
            return;
        }
        var keys;
        try {
            keys = keyList();
        } catch (error) {
            callbacks.deferredFail(options, {errMsg: 'getStorageInfo:fail' + error});
            return;
        }
        if (!keys) {
            callbacks.deferredFail(options, {errMsg: 'getStorageInfo:fail data not found'});
            return;
        }
        callbacks.deferredSuccess(options, {errMsg: 'getStorageInfo:ok', data: keys});
    };
}

exports.install = install;
