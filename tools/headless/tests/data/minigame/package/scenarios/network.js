// Requests against the echo server (it answers a JSON record of what it received), the page
// server's typed files and the WebSocket echo server.
var report = require('../report');
var peers = wx.getLaunchOptionsSync();

function echo(name, options, pick) {
    report.step();
    options.success = function (result) { report.line(name, pick(result.data)); report.done(); };
    options.fail = function (result) { report.line(name + ' fail', result.errMsg); report.done(); };
    wx.request(options);
}

function sent(record) {
    return [record.method, record.path, record.body];
}

echo('get', {url: peers.echo + 'q', data: {a: 1, b: 'x y'}}, sent);
echo('get with query', {url: peers.echo + 'q?z=1', data: {a: 1}}, sent);
echo('post json', {url: peers.echo + 'p', method: 'post', data: {a: 1}}, sent);
echo('post form', {url: peers.echo + 'p', method: 'POST', data: {a: 1, b: 'x&y'},
                   header: {'Content-Type': 'application/x-www-form-urlencoded'}}, sent);
echo('post text', {url: peers.echo + 'p', method: 'POST', data: 'plain text'}, sent);
echo('json as text/plain', {url: peers.pages + 'data.txt'}, function (data) { return typeof data; });
echo('json as application/json', {url: peers.pages + 'data.json'}, function (data) { return data; });

// The forms a request may not take fail without reaching the network.
function refused(name, options) {
    report.step();
    options.fail = function (result) { report.line(name, result.errMsg); report.done(); };
    options.success = function () { report.line(name, 'sent'); report.done(); };
    wx.request(options);
}
refused('bad method', {url: peers.echo, method: 'GE T'});
refused('bad header', {url: peers.echo, header: {'X-A': 'a\r\nX-B: b'}});

// An abort ends the task at once; the late answer never arrives.
report.step();
var slow = wx.request({
    url: peers.echo + 'slow/300',
    success: function () { report.line('aborted request', 'succeeded'); },
    fail: function (result) { report.line('aborted request', result.errMsg); }
});
slow.abort();
setTimeout(report.done, 600);

// `upload` is the service of `uploadFile` under its other name: the file reaches the echo server.
report.step();
var uploaded = env.USER_DATA_PATH + '/upload.txt';
wx.getFileSystemManager().writeFileSync(uploaded, 'upload me');
report.attempt('upload without a name', function () { return wx.upload({url: peers.echo, filePath: uploaded}); });
wx.upload({
    url: peers.echo + 'up', filePath: uploaded, name: 'file', formData: {k: 'v'},
    success: function (result) {
        var record = JSON.parse(result.data);
        report.line('upload', [result.errMsg, record.method, record.path, record.body.indexOf('upload me') >= 0]);
        report.done();
    },
    fail: function (result) { report.line('upload fail', result.errMsg); report.done(); }
});

report.step();
var socket = wx.connectSocket({url: peers.socket, success: function (result) { report.line('connect', result); }});
wx.sendSocketMessage({data: 'too early', fail: function (result) { report.line('early send', result.errMsg); }});
socket.onOpen(function () { socket.send({data: 'hello'}); });
socket.onMessage(function (message) {
    report.line('socket echo', message.data);
    // 62 two-byte characters: one byte more than a close frame carries.
    socket.close({reason: new Array(63).join('\u00e9'), fail: function (result) { report.line('long close reason', result.errMsg); }});
    socket.close();
});
socket.onClose(function () {
    report.line('socket closed', socket.readyState);
    report.done();
});
report.done();
