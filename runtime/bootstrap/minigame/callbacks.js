'use strict';
// The callback conventions of the API's functions with an options object, and the read-only
// freeze of the API object.
var timers = require('shared/timerFunctions');

function isFunction(value) {
    return typeof value === 'function';
}

function call(options, name, result) {
    if (options && isFunction(options[name]))
        options[name](result);
}

// A text result becomes {"errMsg": text + suffix}; a missing errMsg is the function's name
// with the suffix.
function normalized(result, name, suffix) {
    if (typeof result === 'string')
        return {errMsg: result + ':' + suffix};
    var value = result !== null && typeof result === 'object' ? result : {};
    if (value.errMsg === undefined)
        value.errMsg = name ? name + ':' + suffix : suffix;
    return value;
}

function success(options, result, name) {
    var value = normalized(result, name, 'ok');
    call(options, 'success', value);
    call(options, 'complete', value);
}

function fail(options, result, name) {
    var value = normalized(result, name, 'fail');
    call(options, 'fail', value);
    call(options, 'complete', value);
}

function wants(options, first) {
    return !!options && (isFunction(options[first]) || isFunction(options.complete));
}

function deferredSuccess(options, result, name) {
    if (!wants(options, 'success'))
        return;
    timers.setTimeout(function () {
        success(options, result, name);
    }, 0);
}

function deferredFail(options, result, name) {
    if (!wants(options, 'fail'))
        return;
    timers.setTimeout(function () {
        fail(options, result, name);
    }, 0);
}

// Every function property becomes a getter that cannot be redefined; assigning one only
// logs. A game that overwrites an API function would break every later caller.
function freezeReadOnly(target) {
    Object.getOwnPropertyNames(target).forEach(function (name) {
        var descriptor = Object.getOwnPropertyDescriptor(target, name);
        if (!descriptor || !isFunction(descriptor.value) || !descriptor.configurable)
            return;
        var value = descriptor.value;
        Object.defineProperty(target, name, {
            configurable: false,
            enumerable: descriptor.enumerable,
            get: function () { return value; },
            set: function () { console.error('try to set readonly ' + name); }
        });
    });
    return target;
}

function freezeClass(constructor) {
    freezeReadOnly(constructor.prototype);
    return constructor;
}

exports.success = success;
exports.fail = fail;
exports.deferredSuccess = deferredSuccess;
exports.deferredFail = deferredFail;
exports.freezeReadOnly = freezeReadOnly;
exports.freezeClass = freezeClass;
