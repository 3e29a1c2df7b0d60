// unzip of archives the test put in the user root: each into a folder of its own.
var report = require('../report');
var fs = wx.getFileSystemManager();

['overlap', 'many', 'deep', 'empties', 'fine'].forEach(function (name) {
    var folder = 'user://user/out/' + name;
    fs.mkdirSync(folder, true);
    report.step();
    fs.unzip({
        zipFilePath: 'user://user/' + name + '.zip',
        targetPath: folder,
        success: function (result) {
            report.line(name, [result.errMsg, fs.readdirSync(folder).sort()]);
            report.done();
        },
        fail: function (result) {
            report.line(name, [result.errMsg, fs.readdirSync(folder)]);
            report.done();
        }
    });
});
report.done();
