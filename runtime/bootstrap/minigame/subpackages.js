'use strict';
// Sub-packages: an entry of game.json's "subpackages" list, downloaded as <packHost><name>.zip,
// opened as a package and run from its root.
var native = require('shared/native');
var callbacks = require('./callbacks');
var modules = require('./modules');
var Emitter = require('./emitter').Emitter;

function LoadSubpackageTask() {
    this.$events = new Emitter();
}

LoadSubpackageTask.prototype.onProgressUpdate = function (listener) {
    this.$events.on('progress', listener);
};

LoadSubpackageTask.prototype.offProgressUpdate = function (listener) {
    this.$events.off('progress', listener);
};

function findEntry(config, name) {
    var list = config && Array.isArray(config.subpackages) ? config.subpackages : [];
    for (var i = 0; i < list.length; ++i) {
        if (list[i] && list[i].name === name)
            return list[i];
    }
    return null;
}

function entryModule(root) {
    var path = String(root);
    if (/\.js$/.test(path))
        return path;
    return (path.charAt(path.length - 1) === '/' ? path : path + '/') + 'game.js';
}

function download(task, options, name, root) {
    var host = native.getOption('packHost');
    native.fs.downloadSubpack((host === undefined ? '' : host) + name + '.zip', {
        onSuccess: function (path) {
            if (!native.loadArchive(path)) {
                callbacks.deferredFail(options, 'download subpackage failed');
                return;
            }
            // The game waits on this task's answer: an entry that does not compile or throws
            // still answers, with fail; what it threw then goes on to be reported.
            var ran = false;
            try {
                ran = modules.runEntry('s_' + name, entryModule(root));
            } finally {
                if (ran)
                    callbacks.deferredSuccess(options, {}, 'loadSubpackage');
                else
                    callbacks.deferredFail(options, 'subpackage(' + name + ') entry failed');
            }
        },
        onError: function () {
            callbacks.deferredFail(options, 'download subpackage failed');
        },
        onProgress: function (expected, written) {
            task.$events.emit('progress', {
                totalBytesWritten: written,
                totalBytesExpectedToWrite: expected,
                progress: expected > 0 ? 100 * written / expected : 0
            });
        }
    });
}

function loadSubpackage(options) {
    if (!options || options.name === undefined)
        throw new Error('param.name is un defined');
    var name = String(options.name);
    var task = new LoadSubpackageTask();
    native.fs.readFile('game.json', {
        onSuccess: function (text) {
            var config = null;
            try {
                config = JSON.parse(String(text));
            } catch (error) {
                callbacks.deferredFail(options, 'game.json not found');
                return;
            }
            var entry = findEntry(config, name);
            if (!entry) {
                callbacks.deferredFail(options, 'subpackage(' + name + ') not found');
                return;
            }
            download(task, options, name, entry.root === undefined ? name : entry.root);
        },
        onError: function () {
            callbacks.deferredFail(options, 'game.json not found');
        }
    }, 0, true);
    return task;
}

exports.loadSubpackage = loadSubpackage;
