'use strict';
// The keyboard over tolvan_native.GameTextInputOp. Show requests wait for the native
// "onShow"; a hide moves the waiting ones aside as one batch, which the next "onShow"
// answers first.
var native = require('shared/native');
var callbacks = require('./callbacks');
var protocol = require('./protocol');
var listenerPair = require('./system').listenerPair;

var height = 0;
var waiting = [];
var movedAside = [];
var callbackSet = false;

function input() {
    var op = native.GameTextInputOp;
    if (!op) {
        console.error('keyboard: this runtime has no text input');
        return null;
    }
    if (!callbackSet) {
        callbackSet = true;
        op.setCallback({
            onShow: function (shownHeight) {
                var batch = movedAside.length > 0 ? movedAside.shift() : waiting.splice(0, waiting.length);
                batch.forEach(function (options) {
                    if (shownHeight > 0)
                        callbacks.success(options, {height: shownHeight}, 'showKeyboard');
                    else
                        callbacks.fail(options, {}, 'showKeyboard');
                });
                height = shownHeight;
            },
            onConfirm: function (text) { emitParsed('keyboardConfirm', text); },
            onInput: function (text) { emitParsed('keyboardInput', text); },
            onComplete: function () {
                height = 0;
                protocol.globalEvents.emit('keyboardComplete');
            }
        });
    }
    return op;
}

function emitParsed(event, text) {
    var value = {};
    try {
        value = JSON.parse(text);
    } catch (error) {
        value = {};
    }
    protocol.globalEvents.emit(event, value);
}

function install(api) {
    api.showKeyboard = function (options) {
        var op = input();
        if (!op) {
            callbacks.deferredFail(options, {}, 'showKeyboard');
            return;
        }
        if (height > 0 && waiting.length === 0) {
            callbacks.deferredSuccess(options, {height: height}, 'showKeyboard');
            return;
        }
        waiting.push(options);
        if (waiting.length === 1)
            op.showKeyboard(JSON.stringify(options || {}));
    };
    api.hideKeyboard = function (options) {
        var op = input();
        if (waiting.length > 0)
            movedAside.push(waiting.splice(0, waiting.length));
        if (op)
            op.hideKeyboard();
        callbacks.deferredSuccess(options, {}, 'hideKeyboard');
    };
    api.updateKeyboard = function (options) {
        var op = input();
        if (op)
            op.updateKeyboard(options ? options.value : undefined);
        callbacks.deferredSuccess(options, {}, 'updateKeyboard');
    };
    listenerPair(api, 'KeyboardConfirm', 'keyboardConfirm');
    listenerPair(api, 'KeyboardInput', 'keyboardInput');
    listenerPair(api, 'KeyboardComplete', 'keyboardComplete');
}

exports.install = install;
