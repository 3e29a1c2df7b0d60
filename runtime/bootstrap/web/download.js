'use strict';
// Downloads through the native loader as the media elements, scripts and archives ask for
// them: a success names the local file, and a failure is logged with its error code the same
// way whoever asked.
var native = require('shared/native');

// The local file that a download's result names, or '' when the result cannot be read.
function pathOf(result) {
    try {
        return JSON.parse(result).path;
    } catch (error) {
        return '';
    }
}

// The line names the URL without its query or fragment: queries carry tokens and user ids.
function logFailure(url, code) {
    console.error('Downloading ' + String(url).split(/[?#]/)[0] + ' FAILED. errorCode: ' + code);
}

// Logs a failed download with the code that the native error text carries (0 when unreadable).
function reportFailure(url, text) {
    var code = 0;
    try {
        code = JSON.parse(text).code;
    } catch (error) {
        code = 0;
    }
    logFailure(url, code);
}

// Downloads url and hands the local path to onPath; a failure or a time-out is logged
// before onFailure runs: for the element that asked, a time-out is its error.
function download(url, onPath, onFailure) {
    function failed(text) {
        reportFailure(url, text);
        if (onFailure)
            onFailure();
    }
    native.loadResource(url, {
        onSuccess: function (result) {
            onPath(pathOf(result));
        },
        onError: failed,
        onTimeout: failed
    });
}

exports.pathOf = pathOf;
exports.logFailure = logFailure;
exports.reportFailure = reportFailure;
exports.download = download;
