'use strict';
// The game package's CommonJS modules: files of the package compiled on their first
// require and cached by id (the path without ".js"). A module that throws leaves no record
// behind, so a later require tries it again instead of handing out its partial exports. A
// module that does not compile has been reported by the engine as a script error; its
// requirer gets its empty exports and goes on, as it does for a missing file.
var native = require('shared/native');

var NEW = 0, COMPILING = 1, DONE = 2;
var fs = native.fs;
var requireSource = native.requireSource;
var records = Object.create(null);

// Taken at once: the layer then removes them from tolvan_native, so game code cannot reach
// the raw evaluator through it.
native.requireSource = undefined;
native.require = undefined;

// POSIX-like: "." goes, ".." removes the segment before it, empty segments collapse.
function normalize(path) {
    var kept = [];
    path.split('/').forEach(function (segment) {
        if (segment === '..')
            kept.pop();
        else if (segment !== '.' && segment !== '')
            kept.push(segment);
    });
    return kept.join('/');
}

function directoryOf(id) {
    return id.slice(0, id.lastIndexOf('/') + 1);
}

function resolveId(fromId, path) {
    var name = path.replace(/\.js$/, '');
    return normalize(name.charAt(0) === '/' ? name.slice(1) : directoryOf(fromId) + name);
}

function Module(id) {
    var module = this;
    this.id = id;
    this.filename = id + '.js';
    this.exports = {};
    this.status = NEW;
    this.require = function (path) {
        return requireFrom(module, path);
    };
}

// The text of a package file, or null.
function readText(file) {
    var text = null;
    fs.readFile(file, {
        onSuccess: function (content) { text = String(content); },
        onError: function () {}
    }, 0, false);
    return text;
}

function forget(record) {
    if (records[record.id] === record)
        delete records[record.id];
}

// Whether the module ran: false for a missing file or one that does not compile.
function compile(record) {
    var text = readText(record.filename);
    if (text === null) {
        console.error('module "' + record.filename + '" is not defined');
        return false;
    }
    record.status = COMPILING;
    var factory = requireSource('(function (require, module, exports) { ' + text + '\n});', 'game:///' + record.filename);
    if (typeof factory !== 'function') {
        record.status = DONE;
        record.failed = true;
        return false;
    }
    try {
        factory.call(record.exports, record.require, record, record.exports);
    } catch (error) {
        forget(record);
        throw error;
    }
    record.status = DONE;
    return true;
}

function load(module, path) {
    var id = resolveId(module.id, String(path));
    var record = records[id];
    // A module still compiling hands out what it has exported so far: circular requires.
    if (record && (record.status === COMPILING || record.status === DONE))
        return {record: record, ran: !record.failed};
    record = new Module(id);
    records[id] = record;
    return {record: record, ran: compile(record)};
}

function requireFrom(module, path) {
    return load(module, path).record.exports;
}

// The package's entry, required from a record of that id.
function requireAs(id, path) {
    return requireFrom(new Module(id), path);
}

// A sub-package's entry, required from a record of that id: false when its file is missing
// or does not compile; what it throws reaches the caller.
function runEntry(id, path) {
    return load(new Module(id), path).ran;
}

exports.requireAs = requireAs;
exports.runEntry = runEntry;
exports.resolveId = resolveId;
