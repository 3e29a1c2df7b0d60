'use strict';
// WebSocket against the local echo server (its port in the page's query as socket=PORT):
// a send before the open, text with CJK, binary, messages of 200 KiB and 5 MiB each way (20 MiB
// is the socket test's), a close reason too long for its frame, a close the server starts, a
// dropped connection and a refused one.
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
    var sizes = [200 * 1024, 5 * 1024 * 1024];
    var large = 0;
    var textOf = function (size) {
        var text = 'abcdefghijklmnopqrstuvwxyz012345';
        while (text.length < size)
            text += text;
        return text.slice(0, size - 1) + '!';
    };
    var bytesOf = function (size) {
        var bytes = new Uint8Array(size);
        for (var i = 0; i < size; ++i)
            bytes[i] = (i * 7) % 251;
        return bytes;
    };
    var sameBytes = function (buffer, size) {
        var got = new Uint8Array(buffer);
        for (var i = 0; i < size; ++i) {
            if (got[i] !== (i * 7) % 251)
                return false;
        }
        return got.length === size;
    };
    var sendLarge = function (step) {
        var size = sizes[step >> 1];
        socket.send(step % 2 ? bytesOf(size) : textOf(size));
    };
    socket.onmessage = function (e) {
        if (large > 0) {
            var size = sizes[(large - 1) >> 1];
            line((typeof e.data === 'string' ? 'large text ' + size + ' ' + (e.data === textOf(size))
                                             : 'large binary ' + size + ' ' + sameBytes(e.data, size)));
            if (large < 2 * sizes.length) {
                sendLarge(large++);
                return;
            }
            try {
                socket.close(4000, new Array(63).join('\u00e9'));
            } catch (error) {
                line('close with a 124-byte reason: ' + error.name + ' readyState=' + socket.readyState);
            }
            socket.send('close 4001 server says bye');
            return;
        }
        if (typeof e.data === 'string') {
            line('text ' + e.data);
            socket.send(new Float32Array([1, 0, 0, 0]));
            return;
        }
        line('binary ' + e.data.byteLength + ' bytes: ' + Array.prototype.join.call(new Uint8Array(e.data), ','));
        sendLarge(large++);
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
