'use strict';
// The hooks the runtime calls on tolvan_native, as the mini-game API's events: touches,
// show and hide, script errors, window size, and the host's messages.
var native = require('shared/native');
var protocol = require('./protocol');

var events = protocol.globalEvents;
var loadedAt = Date.now();
var errorListeners = [];

var TOUCH_EVENTS = {touchDown: 'touchStart', touchMove: 'touchMove', touchUp: 'touchEnd', touchCancel: 'touchCancel'};

function touchList(count, ids, xs, ys) {
    var touches = [];
    for (var i = 0; i < count; ++i) {
        var x = xs[i], y = ys[i];
        touches.push({identifier: ids[i], clientX: x, clientY: y, pageX: x, pageY: y});
    }
    return touches;
}

function launchOptions() {
    var text = native.getLaunchOptionsSync();
    try {
        return text ? JSON.parse(text) : {};
    } catch (error) {
        return {};
    }
}

function reportError(exception) {
    var isError = exception instanceof Error;
    var info = {message: String(exception), stack: isError && exception.stack ? String(exception.stack) : ''};
    errorListeners.slice().reverse().forEach(function (listener) {
        try {
            listener(info);
        } catch (error) {
            console.error(String(error));
        }
    });
}

function install() {
    Object.keys(TOUCH_EVENTS).forEach(function (hook) {
        native[hook] = function (count, ids, xs, ys) {
            var touches = touchList(count, ids, xs, ys);
            events.emit(TOUCH_EVENTS[hook], {touches: touches, changedTouches: touches, timeStamp: Date.now() - loadedAt});
        };
    });
    native.onResume = function () {
        events.emit('show', launchOptions());
    };
    native.onPause = function () {
        events.emit('hide');
    };
    native.onError = reportError;
    native.resize = function (width, height) {
        events.emit('windowResize', width, height);
    };
    native.invokeCallback = protocol.invokeCallback;
}

function onError(listener) {
    if (typeof listener === 'function' && errorListeners.indexOf(listener) < 0)
        errorListeners.push(listener);
}

function offError(listener) {
    var index = errorListeners.indexOf(listener);
    if (index >= 0)
        errorListeners.splice(index, 1);
}

exports.install = install;
exports.launchOptions = launchOptions;
exports.onError = onError;
exports.offError = offError;
