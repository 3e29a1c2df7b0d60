// One line per result, "<name> <JSON>", and the exit once every pending step is done.
var pending = 1;

exports.line = function (name, value) {
    console.log(name + ' ' + JSON.stringify(value));
};

exports.step = function () {
    ++pending;
};

exports.done = function () {
    if (--pending === 0)
        wx.exitMiniProgram({});
};
