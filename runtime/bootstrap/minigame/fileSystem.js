'use strict';
// The file system manager over tolvan_native.fs: asynchronous forms that answer through the
// callback conventions, and synchronous forms that return or throw.
var native = require('shared/native');
var callbacks = require('./callbacks');

var MESSAGES = ['ok', 'fail no such file or directory ', 'fail file not exist ', 'fail not a directory ',
                'fail directory not empty ', 'fail illegal operation on a directory ', 'fail permission denied ',
                'fail file already exists ', 'fail operation not permitted '];

function message(code, detail) {
    var text = typeof code === 'number' && MESSAGES[code] !== undefined ? MESSAGES[code] : 'fail ';
    return code === 0 ? text : text + detail;
}

function typeName(value) {
    if (value === null)
        return 'Null';
    var type = typeof value;
    return type.charAt(0).toUpperCase() + type.slice(1);
}

// The parameter error of an asynchronous form, or null when the options are usable.
function parameterError(name, options, members) {
    if (options === null || typeof options !== 'object')
        return name + ':fail parameter error: parameter should be Object instead of ' + typeName(options) + ';';
    for (var i = 0; i < members.length; ++i) {
        var value = options[members[i]];
        if (typeof value !== 'string')
            return name + ':fail parameter error: parameter.' + members[i] + ' should be String instead of '
                + typeName(value) + ';';
    }
    return null;
}

function withStats(stats) {
    stats.isDirectory = function () { return !!stats.isDir; };
    stats.isFile = function () { return !stats.isDir; };
    return stats;
}

// A stat listing [name, stats, ..., "/", stats] as a list of {path, stats}.
function statResult(text, listing) {
    var value = JSON.parse(text);
    if (!listing)
        return withStats(value);
    var list = [];
    for (var i = 0; i + 1 < value.length; i += 2)
        list.push({path: value[i], stats: withStats(value[i + 1])});
    return list;
}

// One operation: how to call the native function and what a success gives.
//   args(options) -> the native arguments before the callback object
//   after(options) -> those between the callback object and the async flag
//   detail(options) -> the text a failure appends
//   result(value, listing) -> the success object's members
var OPERATIONS = {
    access: {paths: ['path'], call: 'access', args: function (o) { return [o.path]; }},
    appendFile: {paths: ['filePath'], call: function (o) {
        return typeof o.data === 'string' ? 'appendFileString' : 'appendFileBin';
    }, args: function (o) { return [o.filePath, o.data]; }},
    copyFile: {paths: ['srcPath', 'destPath'], call: 'copyFile', args: function (o) { return [o.srcPath, o.destPath]; },
               detail: function (o) { return o.srcPath + ' -> ' + o.destPath; }},
    getFileInfo: {paths: ['filePath'], call: 'statFile', args: function (o) { return [o.filePath, false]; },
                  result: function (text) { return {size: JSON.parse(text).size}; }},
    mkdir: {paths: ['dirPath'], call: 'mkdir', args: function (o) { return [o.dirPath, !!o.recursive]; }},
    readdir: {paths: ['dirPath'], call: 'readDir', args: function (o) { return [o.dirPath]; },
              result: function (text) { return {files: JSON.parse(text)}; }},
    readFile: {paths: ['filePath'], call: 'readFile', args: function (o) { return [o.filePath]; },
               after: function (o) { return [o.encoding ? 0 : 1]; }, result: function (data) { return {data: data}; }},
    rename: {paths: ['oldPath', 'newPath'], call: 'renameFile', args: function (o) { return [o.oldPath, o.newPath]; },
             detail: function (o) { return ', rename ' + o.oldPath + ' -> ' + o.newPath; }},
    rmdir: {paths: ['dirPath'], call: 'rmdir', args: function (o) { return [o.dirPath, !!o.recursive]; }},
    saveFile: {paths: ['tempFilePath'], call: 'saveFile', args: function (o) {
        return [o.tempFilePath, o.filePath === undefined ? '' : String(o.filePath)];
    }, result: function (path) { return {savedFilePath: path}; }},
    stat: {paths: ['path'], call: 'statFile', args: function (o) { return [o.path, !!o.recursive]; },
           result: function (text, listing) { return {stats: statResult(text, listing)}; }},
    unlink: {paths: ['filePath'], call: 'unlink', args: function (o) { return [o.filePath]; }},
    unzip: {paths: ['zipFilePath', 'targetPath'], call: 'unzipFile', sync: false,
            args: function (o) { return [o.zipFilePath, o.targetPath]; },
            detail: function (o) { return ', unzip ' + o.zipFilePath + ' -> ' + o.targetPath; }},
    writeFile: {paths: ['filePath'], call: function (o) {
        return typeof o.data === 'string' ? 'writeFileString' : 'writeFileBin';
    }, args: function (o) { return [o.filePath, o.data]; }},
    getSavedFileList: {paths: [], call: 'getSavedFileList', sync: false, args: function () { return []; },
                       result: function (text) { return {fileList: JSON.parse(text)}; }},
    removeSavedFile: {paths: ['filePath'], call: 'removeSavedFile', sync: false,
                      args: function (o) { return [o.filePath]; }}
};

function nativeName(operation, options) {
    return typeof operation.call === 'function' ? operation.call(options) : operation.call;
}

function detailOf(operation, options) {
    if (operation.detail)
        return operation.detail(options);
    return operation.paths.length > 0 ? String(options[operation.paths[0]]) : '';
}

// Calls the native function; `answer` (error message or null, result) runs when it answers.
function run(name, operation, options, async, answer) {
    var args = operation.args(options);
    var handlers = {
        onSuccess: function (value, listing) {
            var result = {};
            try {
                result = operation.result ? operation.result(value, listing) : {};
            } catch (error) {
                answer(name + ':fail ' + error, null);
                return;
            }
            answer(null, result);
        },
        onError: function (code) {
            answer(name + ':' + message(code, detailOf(operation, options)), null);
        }
    };
    args.push(handlers);
    if (operation.after)
        args = args.concat(operation.after(options));
    if (operation.sync !== false)
        args.push(async);
    native.fs[nativeName(operation, options)].apply(native.fs, args);
}

function asyncForm(name) {
    var operation = OPERATIONS[name];
    return function (options) {
        var error = parameterError(name, options, operation.paths);
        if (error) {
            console.error(error);
            callbacks.fail(options, {errMsg: error});
            return;
        }
        run(name, operation, options, true, function (failure, result) {
            if (failure) {
                callbacks.deferredFail(options, {errMsg: failure});
                return;
            }
            result.errMsg = name + ':ok';
            callbacks.deferredSuccess(options, result);
        });
    };
}

// name: [the operation, its argument names, what it returns of the result]
var SYNC_FORMS = {
    accessSync: ['access', ['path']],
    appendFileSync: ['appendFile', ['filePath', 'data']],
    copyFileSync: ['copyFile', ['srcPath', 'destPath']],
    mkdirSync: ['mkdir', ['dirPath', 'recursive']],
    readdirSync: ['readdir', ['dirPath'], 'files'],
    renameSync: ['rename', ['oldPath', 'newPath']],
    rmdirSync: ['rmdir', ['dirPath', 'recursive']],
    saveFileSync: ['saveFile', ['tempFilePath', 'filePath'], 'savedFilePath'],
    statSync: ['stat', ['path', 'recursive'], 'stats'],
    unlinkSync: ['unlink', ['filePath']],
    writeFileSync: ['writeFile', ['filePath', 'data']]
};

function syncForm(name) {
    var form = SYNC_FORMS[name];
    var operation = OPERATIONS[form[0]];
    return function () {
        var options = {};
        var values = arguments;
        form[1].forEach(function (member, index) {
            options[member] = values[index];
        });
        operation.paths.forEach(function (member) {
            if (typeof options[member] !== 'string')
                throw new Error(member + 'must be a string');
        });
        var outcome = null;
        run(form[0], operation, options, false, function (failure, result) {
            outcome = {failure: failure, result: result};
        });
        if (!outcome)
            throw new Error(form[0] + ':fail no answer');
        if (outcome.failure)
            throw new Error(outcome.failure);
        return form[2] ? outcome.result[form[2]] : undefined;
    };
}

function readFileSync(filePath, encoding) {
    if (typeof filePath !== 'string')
        throw new Error('filePathmust be a string');
    var text;
    if (encoding === 'utf-8' || encoding === 'utf8')
        text = true;
    else if (encoding === undefined || encoding === 'binary')
        text = false;
    else
        throw new Error('readFileSync with encoding(' + encoding + ') not support');
    var outcome = null;
    run('readFile', OPERATIONS.readFile, {filePath: filePath, encoding: text ? encoding : undefined}, false,
        function (failure, result) { outcome = {failure: failure, result: result}; });
    if (!outcome || outcome.failure)
        throw new Error(outcome ? outcome.failure : 'readFile:fail no answer');
    return outcome.result.data;
}

var manager = null;

function getFileSystemManager() {
    if (manager)
        return manager;
    manager = {};
    Object.keys(OPERATIONS).forEach(function (name) {
        manager[name] = asyncForm(name);
    });
    Object.keys(SYNC_FORMS).forEach(function (name) {
        manager[name] = syncForm(name);
    });
    manager.readFileSync = readFileSync;
    return manager;
}

var ON_API = ['access', 'getFileInfo', 'getSavedFileList', 'mkdir', 'readdir', 'readFile', 'removeSavedFile', 'rmdir',
              'saveFile', 'stat', 'unlink', 'writeFile'];

function install(api) {
    api.getFileSystemManager = getFileSystemManager;
    ON_API.forEach(function (name) {
        api[name] = asyncForm(name);
    });
    api.getSavedFileInfo = function () { console.error('getSavedFileInfo'); };
}

exports.install = install;
