'use strict';
// WebSocket against the local echo server (its port in the page's query as socket=PORT):
// a send before the open, text with CJK, binary, a close the server starts, a dropped
// connection and a refused one.
conformance.section('websocket', function (line, done) {
    var port = /[?&]socket=(\d+)/.exec(location.search);
    if (!port) {
        line('no socket server');
        done();
        return;
    }
    var url = 'ws://127.0.0.1:' + port[1] + '/echo';
    var socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    try {
        socket.send('early');
    } catch (e) {
        line('send before open: ' + e.name);
    }
    socket.onopen = function () {
        line('open readyState=' + socket.readyState);
        socket.send('汉字 かな 한글');
    };
    socket.onmessage = function (e) {
        if (typeof e.data === 'string') {
            line('text ' + e.data);
            socket.send(new Float32Array([1, 0, 0, 0]));
            return;
        }
        line('binary ' + e.data.byteLength + ' bytes: ' + Array.prototype.join.call(new Uint8Array(e.data), ','));
        socket.send('close 4001 server says bye');
    };
    socket.onerror = function () { line('error'); };
    socket.onclose = function (e) {
        line('close code=' + e.code + ' reason=' + e.reason + ' clean=' + e.wasClean + ' readyState=' + socket.readyState);
        dropped();
    };
    var dropped = function () {
        var other = new WebSocket(url);
        other.onopen = function () { other.send('drop'); };
        other.onerror = function () { line('dropped: error'); };
        other.onclose = function (e) {
            line('dropped: close code=' + e.code + ' clean=' + e.wasClean);
            refused();
        };
    };
    var refused = function () {
        var nobody = new WebSocket('ws://127.0.0.1:1/');
        nobody.onerror = function () { line('refused: error'); };
        nobody.onclose = function (e) {
            line('refused: close code=' + e.code + ' clean=' + e.wasClean);
            done();
        };
    };
});
