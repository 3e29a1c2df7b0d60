// The file system manager's round trip and its error texts.
var report = require('../report');
var fs = wx.getFileSystemManager();

fs.mkdirSync('user://user/notes');
fs.writeFileSync('user://user/notes/a.txt', 'hello');
fs.appendFileSync('user://user/notes/a.txt', ' world');
report.attempt('read', function () { return fs.readFileSync('user://user/notes/a.txt', 'utf8'); });
report.attempt('readdir', function () { return fs.readdirSync('user://user/notes'); });
report.attempt('binary', function () { return new Uint8Array(fs.readFileSync('user://user/notes/a.txt')).length; });
report.attempt('ascii', function () { return fs.readFileSync('user://user/notes/a.txt', 'ascii'); });
report.attempt('missing', function () { return fs.readFileSync('user://user/none.txt', 'utf8'); });
report.attempt('not a string', function () { return fs.accessSync(3); });
report.attempt('outside', function () { return fs.readFileSync('/etc/passwd', 'utf8'); });
report.attempt('package file', function () { return fs.readFileSync('top.js', 'utf8'); });

report.step();
fs.stat({path: 'user://user/notes/a.txt', success: function (result) {
    report.line('stat', [result.errMsg, result.stats.isFile(), result.stats.isDirectory(), result.stats.size]);
    report.done();
}});
report.step();
fs.rename({oldPath: 'user://user/none', newPath: 'user://user/b', fail: function (result) {
    report.line('rename', result.errMsg);
    report.done();
}});
report.step();
fs.mkdir({dirPath: 5, fail: function (result) {
    report.line('parameter', result.errMsg);
    report.done();
}});
report.step();
wx.readFile({filePath: 'user://user/notes/a.txt', encoding: 'utf8', success: function (result) {
    report.line('wx.readFile', [result.errMsg, result.data]);
    report.done();
}});
report.done();
