'use strict';
// tolvan_native.encodeArgs: console arguments as data for the remote console. Objects are
// recorded once each (at most 100 per call) and referred to by index.
var native = require('shared/native');

var MAX_OBJECTS = 100;
var TYPED_ARRAYS = [
    ['Int8Array', 31], ['Uint8Array', 32], ['Uint8ClampedArray', 33], ['Int16Array', 34],
    ['Uint16Array', 35], ['Int32Array', 36], ['Uint32Array', 37], ['Float32Array', 38],
    ['Float64Array', 39]
];
var toTag = Object.prototype.toString;

function constructorName(object) {
    try {
        var ctor = object.constructor;
        return typeof ctor === 'function' ? ctor.name : undefined;
    } catch (error) {
        return undefined;
    }
}

function typedArrayKind(object) {
    var tag = toTag.call(object).slice(8, -1);
    for (var i = 0; i < TYPED_ARRAYS.length; ++i) {
        if (TYPED_ARRAYS[i][0] === tag)
            return TYPED_ARRAYS[i][1];
    }
    return 0;
}

function encodeArgs() {
    var records = [];
    var indices = new Map();

    function encodeProperties(object, keys, record) {
        var properties = {};
        keys.forEach(function (key) {
            var value;
            try {
                value = object[key];
            } catch (error) {
                properties[key] = '[Exception: ' + (error && error.message !== undefined ? error.message : error) + ']';
                return;
            }
            properties[key] = encode(value);
        });
        record.p = properties;
    }

    function describe(object, record) {
        var tag = toTag.call(object);
        var typed = typedArrayKind(object);
        if (tag === '[object String]') {
            record.t = 3;
            record.v = String.prototype.valueOf.call(object);
            return Object.getOwnPropertyNames(object).filter(function (key) {
                var descriptor = Object.getOwnPropertyDescriptor(object, key);
                return descriptor && descriptor.writable === true;
            });
        }
        if (tag === '[object Number]') {
            record.t = 2;
            record.v = Number.prototype.valueOf.call(object);
        } else if (tag === '[object Boolean]') {
            record.t = 1;
            record.v = Boolean.prototype.valueOf.call(object);
        } else if (object instanceof Error) {
            record.t = 20;
            record.n = constructorName(object);
            record.m = object.message;
            record.s = object.stack;
        } else if (tag === '[object Date]') {
            record.t = 4;
            record.v = Date.prototype.getTime.call(object);
        } else if (tag === '[object RegExp]') {
            record.t = 5;
            record.s = object.source;
            record.f = object.flags;
        } else if (Array.isArray(object)) {
            record.t = 10;
            record.l = object.length;
        } else if (tag === '[object ArrayBuffer]') {
            record.t = 30;
            record.l = object.byteLength;
        } else if (typed) {
            record.t = typed;
            record.l = object.length;
        } else if (tag === '[object DataView]') {
            record.t = 40;
        } else if (tag === '[object Set]') {
            record.t = 11;
            record.s = object.size;
        } else if (tag === '[object Map]') {
            record.t = 12;
            record.s = object.size;
        } else if (tag === '[object WeakSet]') {
            record.t = 13;
        } else if (tag === '[object WeakMap]') {
            record.t = 14;
        } else {
            var name = constructorName(object);
            if (name !== 'Object')
                record.n = name;
        }
        return Object.keys(object);
    }

    function encodeObject(object) {
        if (indices.has(object))
            return {t: 6, v: indices.get(object)};
        if (records.length >= MAX_OBJECTS)
            return -1;
        var index = records.length;
        var record = {};
        indices.set(object, index);
        records.push(record);
        encodeProperties(object, describe(object, record), record);
        return {t: 6, v: index};
    }

    function encode(value) {
        switch (typeof value) {
        case 'undefined':
            return {t: 0};
        case 'boolean':
        case 'number':
        case 'string':
            return value;
        case 'function':
            return {t: 4, v: value.name};
        case 'bigint':
            return {t: 7, v: value.toString()};
        case 'symbol':
            return {t: 8, v: Symbol.keyFor(value)};
        case 'object':
            return value === null ? null : encodeObject(value);
        default:
            return {t: -1, v: String(value)};
        }
    }

    var encoded = [];
    for (var i = 0; i < arguments.length; ++i)
        encoded.push(encode(arguments[i]));
    var result = {a: encoded};
    if (records.length > 0)
        result.o = records;
    return result;
}

native.encodeArgs = encodeArgs;
exports.encodeArgs = encodeArgs;
