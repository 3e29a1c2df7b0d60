// One line per result, "<name> <JSON>", and the exit once every pending step is done.
var pending = 1;

exports.line = function (name, value) {
    console.log(name + ' ' + JSON.stringify(value));
};

// The line of what `run` returns, or of the message of what it throws.
exports.attempt = function (name, run) {
    try {
        exports.line(name, run());
    } catch (error) {
        exports.line(name, error.message);
    }
};

exports.step = function () {
    ++pending;
};

exports.done = function () {
    if (--pending === 0)
        wx.exitMiniProgram({});
};
