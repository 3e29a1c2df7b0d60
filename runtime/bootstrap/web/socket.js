'use strict';
// WebSocket over the native tolvan_native.WebSocket, which calls back "onopen", "$onmsg",
// "$onerror" and "$onclose" (with the close code, reason and whether the close was clean) on
// the object it was made for.
var native = require('shared/native');

var STATES = {CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3};
var NO_STATUS = 1005;

function domError(name, message) {
    var error = new Error(message);
    error.name = name;
    return error;
}

function WebSocket(url) {
    // As in browsers, a URL no socket can be opened to (one whose host would not stand in the
    // request) throws here, and nothing is sent.
    var refusal = native.WebSocket.urlRefusal(url);
    if (refusal)
        throw domError('SyntaxError', "Failed to construct 'WebSocket': " + refusal);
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
    connection.$onclose = function (code, reason, wasClean) {
        socket.readyState = 3;
        if (typeof socket.onclose === 'function')
            socket.onclose({code: typeof code === 'number' ? code : closeCode, reason: reason || '', wasClean: !!wasClean});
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

// As in browsers, nothing can be sent before the open: the send throws instead of losing the
// message.
WebSocket.prototype.send = function (data) {
    if (this.readyState === 0)
        throw domError('InvalidStateError', "Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.");
    this.$connection.send(data);
};

WebSocket.prototype.close = function (code, reason) {
    if (code !== undefined && code !== 1000 && !(code >= 3000 && code <= 4999))
        throw domError('InvalidAccessError', "Failed to execute 'close' on 'WebSocket': The close code must be either 1000, "
            + 'or between 3000 and 4999. ' + code + ' is neither.');
    if (this.readyState >= 2)
        return;
    // The native close throws SyntaxError for a reason too long for the close frame, before
    // anything changes.
    this.$connection.close(code, reason);
    this.$setCloseCode(code);
    this.readyState = 2;
};

WebSocket.prototype.addEventListener = function (type, listener) {
    this['on' + type] = listener;
};

exports.WebSocket = WebSocket;
