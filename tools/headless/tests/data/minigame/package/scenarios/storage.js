// Storage: the first run stores, a second run of the app (same home) reads it back.
var report = require('../report');

if (wx.getLaunchOptionsSync().phase === 'write') {
    wx.setStorageSync('progress', {level: 3, name: 'stage2'});
    report.step();
    wx.setStorage({key: 'score', data: 42, success: function (result) { report.line('setStorage', result.errMsg); report.done(); }});
} else {
    report.line('progress', wx.getStorageSync('progress'));
    report.line('absent', wx.getStorageSync('absent'));
    report.step();
    wx.getStorage({key: 'score', success: function (result) { report.line('getStorage', result); report.done(); }});
    report.step();
    wx.getStorage({key: 'absent', fail: function (result) { report.line('getStorage absent', result.errMsg); report.done(); }});
}
report.done();
