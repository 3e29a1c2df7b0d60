'use strict';
// The game package's CommonJS modules: files of the package compiled on their first
// require and cached by id (the path without ".js"). A module whose evaluation fails leaves
// no record behind, so a later require tries it again instead of handing out its partial
// exports.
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

function compile(record) {
    var text = readText(record.filename);
    if (text === null) {
        console.error('module "' + record.filename + '" is not defined');
        return;
    }
    record.status = COMPILING;
    var factory = requireSource('(function (require, module, exports) { ' + text + '\n});', 'game:///' + record.filename);
    if (typeof factory !== 'function') {
        // The engine has reported the syntax error; nothing of the module exists.
        forget(record);
        throw new Error('module "' + record.filename + '" failed to compile');
    }
    try {
        factory.call(record.exports, record.require, record, record.exports);
    } catch (error) {
        forget(record);
        throw error;
    }
    record.status = DONE;
}

function requireFrom(module, path) {
    var id = resolveId(module.id, String(path));
    var record = records[id];
    // A module still compiling hands out what it has exported so far: circular requires.
    if (record && (record.status === COMPILING || record.status === DONE))
        return record.exports;
    record = new Module(id);
    records[id] = record;
    compile(record);
    return record.exports;
}

// The package's entry, required from a record of that id.
function requireAs(id, path) {
    return requireFrom(new Module(id), path);
}

exports.requireAs = requireAs;
exports.resolveId = resolveId;
