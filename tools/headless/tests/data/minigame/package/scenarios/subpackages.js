// Every sub-package load answers, whatever its entry does; a module that does not compile
// gives its requirer empty exports.
var report = require('../report');

wx.onError(function (error) {
    report.line('onError', error.message.split('\n')[0]);
});

function load(name) {
    report.step();
    var answers = [];
    wx.loadSubpackage({
        name: name,
        success: function (result) { answers.push('success ' + result.errMsg); },
        fail: function (result) { answers.push('fail ' + result.errMsg); },
        complete: function () {
            report.line(name, answers);
            report.done();
        }
    });
}

var only = wx.getLaunchOptionsSync().only;
(only ? [only] : ['stage3', 'stage4', 'stage5']).forEach(load);
if (!only) {
    report.line('syntax error', require('../broken'));
    report.line('after it', require('../top').name);
}
report.done();
