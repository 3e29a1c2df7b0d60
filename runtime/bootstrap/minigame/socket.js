'use strict';
// Socket tasks over the native tolvan_native.WebSocket, and the functions that act on the
// current one (the last connected).
var native = require('shared/native');
var callbacks = require('./callbacks');
var Emitter = require('./emitter').Emitter;

var STATES = {CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3};
var nextTaskId = 1;
var current = null;

function SocketTask(url) {
    var task = this;
    this.readyState = STATES.CONNECTING;
    this.$events = new Emitter();
    var connection = new native.WebSocket(url);
    this.$connection = connection;
    connection.onopen = function () {
        task.readyState = STATES.OPEN;
        task.$events.emit('open', {});
    };
    connection.$onmsg = function (data) {
        task.$events.emit('message', {data: data});
    };
    connection.$onerror = function () {
        task.$events.emit('error', {errMsg: ''});
    };
    connection.$onclose = function (code, reason) {
        task.readyState = STATES.CLOSED;
        task.$events.emit('close', {code: code, reason: reason || ''});
        if (current === task)
            current = null;
    };
    connection.open();
}

Object.keys(STATES).forEach(function (name) {
    SocketTask.prototype[name] = STATES[name];
});

SocketTask.prototype.send = function (options) {
    if (this.$connection.readyState !== STATES.OPEN) {
        callbacks.fail(options, {errMsg: 'SocketTask.send:fail SocketTask.readState is not OPEN'});
        return;
    }
    this.$connection.send(options ? options.data : undefined);
    callbacks.success(options, 'sendSocket');
};

SocketTask.prototype.close = function (options) {
    var o = options || {};
    // A reason too long for the close frame is refused and the connection stays.
    try {
        this.$connection.close(o.code, o.reason);
    } catch (error) {
        callbacks.fail(options, {errMsg: 'SocketTask.close:fail ' + error.message});
        return;
    }
    if (this.readyState !== STATES.CLOSED)
        this.readyState = STATES.CLOSING;
    callbacks.success(options, 'closeSocket');
};

['Open', 'Message', 'Error', 'Close'].forEach(function (name) {
    SocketTask.prototype['on' + name] = function (listener) {
        this.$events.on(name.toLowerCase(), listener);
    };
});

function connectSocket(options) {
    var task = new SocketTask(String(options && options.url));
    current = task;
    callbacks.success(options, {errMsg: 'connectSocket:ok', socketTaskId: nextTaskId++});
    return task;
}

// The functions of the current socket; without one they do nothing.
function onCurrent(method) {
    return function () {
        if (current)
            return current[method].apply(current, arguments);
    };
}

function install(api) {
    api.connectSocket = connectSocket;
    api.closeSocket = onCurrent('close');
    api.sendSocketMessage = function (options) {
        if (!current) {
            callbacks.fail(options, {errMsg: 'SocketTask.send:fail SocketTask.readState is not OPEN'});
            return;
        }
        current.send(options);
    };
    api.onSocketOpen = onCurrent('onOpen');
    api.onSocketError = onCurrent('onError');
    api.onSocketMessage = onCurrent('onMessage');
    api.onSocketClose = onCurrent('onClose');
}

exports.install = install;
