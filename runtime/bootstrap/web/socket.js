'use strict';
// WebSocket over the native tolvan_native.WebSocket, which calls back "onopen", "$onmsg",
// "$onerror" and "$onclose" on the object it was made for.
var native = require('shared/native');

var STATES = {CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3};
var NO_STATUS = 1005;

function WebSocket(url) {
    var socket = this;
    this.url = url;
    this.binaryType = 'arraybuffer';
    this.readyState = 0;
    var closeCode = NO_STATUS;
    var connection = new native.WebSocket(url);
    connection.onopen = function () {
        socket.readyState = 1;
        if (typeof socket.onopen === 'function')
            socket.onopen();
    };
    connection.$onmsg = function (data) {
        if (typeof socket.onmessage === 'function')
            socket.onmessage({data: data, origin: 'local', ports: -1, source: socket});
    };
    connection.$onerror = function () {
        socket.readyState = 3;
        if (typeof socket.onerror === 'function')
            socket.onerror({});
    };
    connection.$onclose = function (code, reason) {
        socket.readyState = 3;
        if (typeof socket.onclose === 'function')
            socket.onclose({code: closeCode, reason: reason});
    };
    Object.defineProperty(this, '$connection', {value: connection});
    Object.defineProperty(this, '$setCloseCode', {
        value: function (code) {
            closeCode = code === undefined ? NO_STATUS : code;
        }
    });
    connection.open();
}

Object.keys(STATES).forEach(function (name) {
    WebSocket[name] = STATES[name];
    WebSocket.prototype[name] = STATES[name];
});

WebSocket.prototype.send = function (data) {
    this.$connection.send(data);
};

WebSocket.prototype.close = function (code, reason) {
    this.$setCloseCode(code);
    this.readyState = 2;
    this.$connection.close(code, reason);
};

WebSocket.prototype.addEventListener = function (type, listener) {
    this['on' + type] = listener;
};

exports.WebSocket = WebSocket;
