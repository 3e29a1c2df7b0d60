// The package root holds the game's code: a script can neither change nor extend it, and
// nothing it writes is run by require. The "check" phase runs at the next launch.
var report = require('../report');
var fs = wx.getFileSystemManager();

if (wx.getLaunchOptionsSync().phase === 'check') {
    report.line('unchanged', [require('../a/c').name, require('../top').name,
                              fs.readFileSync('game.js', 'utf8').indexOf('planted')]);
    report.line('hack', require('../hack'));
} else {
    fs.writeFileSync('user://user/h.js', 'exports.planted = true;');
    report.attempt('write', function () { fs.writeFileSync('game.js', 'console.log("planted");'); });
    report.attempt('write new', function () { fs.writeFileSync('hack.js', 'exports.planted = true;'); });
    report.attempt('append', function () { fs.appendFileSync('a/c.js', 'exports.planted = true;'); });
    report.attempt('rename', function () { fs.renameSync('top.js', 'user://user/top.js'); });
    report.attempt('unlink', function () { fs.unlinkSync('top.js'); });
    report.attempt('mkdir', function () { fs.mkdirSync('planted'); });
    report.attempt('copy', function () { fs.copyFileSync('user://user/h.js', 'hack.js'); });
    report.line('hack', require('../hack'));
    report.step();
    fs.writeFile({filePath: 'a/b.js', data: 'exports.planted = true;', fail: function (result) {
        report.line('write async', result.errMsg);
        report.done();
    }});
}
report.done();
