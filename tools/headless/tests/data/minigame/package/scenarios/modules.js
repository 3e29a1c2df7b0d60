var report = require('../report');

report.line('paths', require('../a/b'));
report.line('circular', require('../cycle/x').seen);
try {
    require('../flaky');
} catch (error) {
    report.line('flaky first', error.message);
}
report.line('flaky again', require('../flaky').run);
report.line('missing', require('../nothing'));

wx.login = function () {};
report.line('Function', [Function('return this')() === Function('return this')(), typeof Function('a', 'return a')]);
report.line('env', env.USER_DATA_PATH);

// The host answers "Login@" as its script says, and no host serves "GetUserInfo@".
report.step();
wx.login({success: function (result) { report.line('login', result); report.done(); }});
report.step();
wx.getUserInfo({fail: function (result) { report.line('getUserInfo', result); },
                complete: function () { report.done(); }});

// The host sends "windowResize" with an id: each listener's result comes back.
report.step();
wx.onWindowResize(function () { return 'first'; });
wx.onWindowResize(function () { report.done(); throw new Error('second listener'); });

report.step();
wx.loadSubpackage({
    name: 'stage2',
    success: function (result) { report.line('subpackage', result.errMsg); report.done(); },
    fail: function (result) { report.line('subpackage fail', result.errMsg); report.done(); }
});

report.step();
wx.loadSubpackage({name: 'stage9', fail: function (result) { report.line('unknown subpackage', result.errMsg); report.done(); }});
report.done();
