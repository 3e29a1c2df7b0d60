// URLs whose hosts would write header lines of their own, hosts and ports no peer may be
// asked for, and valid ones, through a socket, a request, a download and an upload, one after
// another (peers.port: where the proxy sends every tunnel). Each prints "<api> <label>
// <outcome>".
var report = require('../report');
var peers = wx.getLaunchOptionsSync();
var at = ':' + peers.port;

var hosts = [
    ['crlf', 'a\r\nX-Injected: yes' + at],
    ['escaped', 'a%0d%0aOrigin%3a%20http%3a%2f%2ftrusted.example%0d%0aX-Injected%3a%20yes' + at],
    ['punycode', 'xn--bcher-kva.example' + at],
    ['ipv6', '[::1]' + at],
    ['nul', 'a\u0000b' + at],
    ['port0', 'xn--bcher-kva.example:0'],
    ['percent', 'a%2525b' + at],
    ['emptypunycode', 'xn--' + at],
    ['controlpunycode', 'xn--a' + at],
    ['asciipunycode', 'a.xn--a-' + at],
    ['joiner', 'a\u200Db.example' + at],
    ['nonjoiner', 'a\u200Cb.example' + at],
    // The backslash ends the host: what follows it is the path.
    ['backslash', 'xn--bcher-kva.example' + at + '\\@probe.invalid']
];
var uploaded = env.USER_DATA_PATH + '/hosts.txt';
wx.getFileSystemManager().writeFileSync(uploaded, 'upload me');

function socket(label, host, next) {
    var task = wx.connectSocket({url: 'ws://' + host + '/'});
    var seen = [];
    task.onOpen(function () { seen.push('open'); task.close(); });
    task.onError(function () { seen.push('error'); });
    task.onClose(function (result) {
        seen.push('close ' + (result && result.code));
        report.line('socket ' + label, seen.join(' '));
        next();
    });
}

// The three transfers: each ends with "ok" or "fail" (the proxy records which reached it).
function transfer(api, label, host, next) {
    var options = {
        url: 'http://' + host + '/' + api,
        success: function () { report.line(api + ' ' + label, 'ok'); next(); },
        fail: function () { report.line(api + ' ' + label, 'fail'); next(); }
    };
    if (api === 'upload') {
        options.filePath = uploaded;
        options.name = 'file';
        wx.uploadFile(options);
    } else if (api === 'download') {
        wx.downloadFile(options);
    } else {
        wx.request(options);
    }
}

var steps = [];
hosts.forEach(function (entry) {
    steps.push(function (next) { socket(entry[0], entry[1], next); });
    ['request', 'download', 'upload'].forEach(function (api) {
        steps.push(function (next) { transfer(api, entry[0], entry[1], next); });
    });
});
(function run() {
    var step = steps.shift();
    if (step)
        step(run);
    else
        report.done();
})();
