'use strict';
// Timers and animation frames over the runtime's timer list and its one-shot script tick.
var native = require('shared/native');
var global = require('shared/global');
var batch = require('shared/glBatch');

// Taken now: the mini-game layer later replaces the global eval.
var globalEval = global.eval;

function timerFunction(callback, args) {
    if (typeof callback === 'string' || callback instanceof String) {
        var text = String(callback);
        return function () {
            globalEval(text);
        };
    }
    if (args.length > 2) {
        var extra = Array.prototype.slice.call(args, 2);
        return function () {
            return callback.apply(undefined, extra);
        };
    }
    return callback;
}

function setTimeout(callback, delay) {
    return native.addTimer(timerFunction(callback, arguments), delay, false);
}

function setInterval(callback, delay) {
    return native.addTimer(timerFunction(callback, arguments), delay, true);
}

function clearTimer(id) {
    native.removeTimer(id);
}

var pendingCallbacks = [];
var pendingIds = [];
var nextFrameId = 1;
// Set when a cancel emptied the list: that frame's tick must not read as the game's end.
var cancelledAll = false;

function runFrame(time) {
    if (pendingCallbacks.length === 0) {
        var keepRunning = cancelledAll;
        cancelledAll = false;
        return keepRunning;
    }
    var callbacks = pendingCallbacks;
    pendingCallbacks = [];
    pendingIds = [];
    cancelledAll = false;
    for (var i = 0; i < callbacks.length; ++i)
        callbacks[i](time);
    if (native.nativeGLBatch === true)
        batch.flush();
    return true;
}

function requestAnimationFrame(callback) {
    var id = nextFrameId++;
    pendingCallbacks.push(callback);
    pendingIds.push(id);
    native.setOnUpdate(runFrame);
    return id;
}

function cancelAnimationFrame(id) {
    var index = pendingIds.indexOf(id);
    if (index < 0)
        return;
    pendingIds.splice(index, 1);
    pendingCallbacks.splice(index, 1);
    if (pendingCallbacks.length === 0)
        cancelledAll = true;
}

exports.setTimeout = setTimeout;
exports.setInterval = setInterval;
exports.clearTimeout = clearTimer;
exports.clearInterval = clearTimer;
exports.requestAnimationFrame = requestAnimationFrame;
exports.cancelAnimationFrame = cancelAnimationFrame;
