'use strict';
// HTTP requests, file downloads and uploads of the API, over tolvan_native.httpRequest and
// the file system's transfers.
var native = require('shared/native');
var callbacks = require('./callbacks');
var Emitter = require('./emitter').Emitter;

var TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
var BREAKS_HEADER = /[\r\n\0]/;

function isObject(value) {
    return value !== null && typeof value === 'object';
}

function formEncoded(data) {
    return Object.keys(data).map(function (key) {
        return encodeURIComponent(key) + '=' + encodeURIComponent(data[key]);
    }).join('&');
}

function contentTypeOf(header) {
    var type;
    Object.keys(header).forEach(function (key) {
        if (key.toLowerCase() === 'content-type')
            type = header[key];
    });
    return type;
}

function requestBody(method, data, header) {
    if (typeof data === 'string')
        return data;
    if (isObject(data)) {
        if (method === 'POST' && contentTypeOf(header) !== 'application/x-www-form-urlencoded')
            return JSON.stringify(data);
        return formEncoded(data);
    }
    return data === undefined || data === null ? '' : String(data);
}

function withQuery(url, query) {
    return url + (url.indexOf('?') > 0 ? '&' : '?') + query;
}

// The header object as JSON text with text values, or null when one value could split the
// header block (CR, LF or NUL): such a request is refused, not sent without the header.
function headerText(header) {
    var out = {};
    var refused = false;
    Object.keys(header).forEach(function (key) {
        var value = header[key] === undefined ? '[object undefined]' : String(header[key]);
        if (BREAKS_HEADER.test(key) || BREAKS_HEADER.test(value))
            refused = true;
        out[key.toLowerCase() === 'content-type' ? 'content-type' : key] = value;
    });
    return refused ? null : JSON.stringify(out);
}

// A task with "header" and "progress" listeners and an abort that cancels it for good.
function Task() {
    this.$events = new Emitter();
    this.$id = -1;
    this.$finished = false;
}

Task.prototype.onHeadersReceived = function (listener) { this.$events.on('header', listener); };
Task.prototype.offHeadersReceived = function (listener) { this.$events.off('header', listener); };
Task.prototype.onProgressUpdate = function (listener) { this.$events.on('progress', listener); };
Task.prototype.offProgressUpdate = function (listener) { this.$events.off('progress', listener); };

// Runs `answer` unless the task has already ended (an abort ends it at once).
Task.prototype.$finish = function (answer) {
    if (this.$finished)
        return;
    this.$finished = true;
    answer();
};

function abortable(task, options, abortText) {
    task.abort = function () {
        task.$finish(function () {
            if (task.$id >= 0)
                native.abortNetworkTask(task.$id);
            callbacks.deferredFail(options, {errMsg: abortText});
        });
    };
}

function progressOf(written, expected) {
    return expected > 0 ? 100 * written / expected : 0;
}

function request(options) {
    if (!options || !options.url)
        return undefined;
    var task = new Task();
    abortable(task, options, 'request:fail abort');
    var method = options.method === undefined ? 'GET' : String(options.method).toUpperCase();
    var header = isObject(options.header) ? options.header : {};
    if (!TOKEN.test(method)) {
        callbacks.deferredFail(options, {errMsg: 'request:fail invalid method ' + JSON.stringify(method)});
        return task;
    }
    var headers = headerText(header);
    if (headers === null) {
        callbacks.deferredFail(options, {errMsg: 'request:fail invalid header value'});
        return task;
    }
    var dataType = options.dataType === undefined ? 'json' : options.dataType;
    var binary = options.responseType === 'arraybuffer';
    var url = String(options.url);
    var body = requestBody(method, options.data, header);
    if (method === 'GET' && body !== '') {
        url = withQuery(url, body);
        body = '';
    }
    var received = null;
    var jsonType = false;
    task.$id = native.httpRequest(url, method, headers, body, binary, {
        onHeader: function (text) {
            try {
                received = JSON.parse(text);
            } catch (error) {
                received = {};
            }
            var type = contentTypeOf(isObject(received) ? received : {});
            jsonType = typeof type === 'string' && type.indexOf('application/json') >= 0;
            task.$events.emit('header', {header: received, cookies: []});
        },
        onSuccess: function (text, data) {
            task.$finish(function () {
                var result = data;
                if (!binary && dataType === 'json' && data && (jsonType || received === null)) {
                    try {
                        result = JSON.parse(data);
                    } catch (error) {
                        result = data;
                    }
                }
                callbacks.success(options, {data: result, statusCode: 200, header: received || {}}, 'request');
            });
        },
        onError: function (text) {
            task.$finish(function () { callbacks.deferredFail(options, {errMsg: text}); });
        },
        onTimeout: function () {
            task.$finish(function () { callbacks.deferredFail(options, {}, 'request'); });
        },
        onAbort: function () {
            task.$finish(function () { callbacks.deferredFail(options, {errMsg: 'request:fail abort'}); });
        }
    }, 1000000);
    return task;
}

function transferCallbacks(task, options, failText, succeed, progressNames) {
    return {
        onSuccess: function (value) {
            task.$finish(function () { succeed(value); });
        },
        onError: function () {
            task.$finish(function () { callbacks.deferredFail(options, failText); });
        },
        onAbort: function () {
            task.$finish(function () { callbacks.deferredFail(options, {errMsg: task.$abortText}); });
        },
        onHeader: function (text) {
            var header = {};
            try {
                header = JSON.parse(text);
            } catch (error) {
                header = {};
            }
            task.$header = header;
            task.$events.emit('header', {header: header});
        },
        onProgress: function (expected, written) {
            var event = {progress: progressOf(written, expected)};
            event[progressNames[0]] = written;
            event[progressNames[1]] = expected;
            task.$events.emit('progress', event);
        }
    };
}

function downloadFile(options) {
    if (!options || options.url === undefined)
        throw new Error('param.url is undefined');
    var task = new Task();
    task.$abortText = 'downloadFile:fail abort';
    abortable(task, options, task.$abortText);
    var url = String(options.url);
    if (!/^https?:\/\//.test(url)) {
        console.error('downloadFile: fail downloadFile protocol must be http or https');
        callbacks.deferredFail(options, 'downloadFile');
        return task;
    }
    var headers = headerText(isObject(options.header) ? options.header : {});
    if (headers === null) {
        callbacks.deferredFail(options, {errMsg: 'downloadFile:fail invalid header value'});
        return task;
    }
    task.$id = native.fs.downloadFile(url, options.filePath === undefined ? '' : String(options.filePath), headers,
        transferCallbacks(task, options, 'download failed', function (path) {
            callbacks.deferredSuccess(options, {tempFilePath: path, statusCode: 200}, 'downloadFile');
        }, ['totalBytesWritten', 'totalBytesExpectedToWrite']));
    return task;
}

function uploadFile(options) {
    if (!options || !options.url || !options.filePath || !options.name)
        throw new Error('uploadFile param incomplete');
    var task = new Task();
    task.$abortText = 'uploadFile:fail abort';
    abortable(task, options, task.$abortText);
    var headers = headerText(isObject(options.header) ? options.header : {});
    if (headers === null) {
        callbacks.deferredFail(options, {errMsg: 'uploadFile:fail invalid header value'});
        return task;
    }
    var form = '';
    try {
        form = JSON.stringify(isObject(options.formData) ? options.formData : {});
    } catch (error) {
        console.error('parse formData failed');
        form = '';
    }
    task.$id = native.fs.uploadFile(String(options.url), String(options.filePath), String(options.name), headers, form,
        transferCallbacks(task, options, 'upload failed', function (data) {
            callbacks.deferredSuccess(options, {data: data, header: task.$header || {}, cookies: [], statusCode: 200,
                                                errMsg: 'uploadFile:ok'});
        }, ['totalBytesSent', 'totalBytesExpectedToSend']));
    return task;
}

function install(api) {
    api.request = request;
    api.downloadFile = downloadFile;
    // Both names: games of the platform's convention call uploadFile.
    api.upload = uploadFile;
    api.uploadFile = uploadFile;
}

exports.install = install;
