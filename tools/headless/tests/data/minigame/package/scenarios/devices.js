// An inner audio context plays through the native audio class; devices this machine lacks
// answer as unsupported.
var report = require('../report');

var audio = wx.createInnerAudioContext();
report.step();
audio.onPlay(function () {
    report.line('audio event', 'play');
    report.done();
});
audio.loop = true;
audio.src = 'sound.mp3';
audio.play();
report.line('audio loop', audio.loop);

report.step();
wx.getBatteryInfo({
    success: function (result) { report.line('battery', typeof result.level); report.done(); },
    fail: function (result) { report.line('battery', result.errMsg); report.done(); }
});
var battery = wx.getBatteryInfoSync();
report.line('battery sync', battery === null ? null : typeof battery.level);
report.step();
wx.vibrateShort({success: function (result) { report.line('vibrate', result.errMsg); report.done(); }});
report.step();
wx.startGyroscope({interval: 'game', success: function (result) { report.line('gyroscope', result.errMsg); report.done(); }});
report.done();
