'use strict';
// The console fallback: without the engine's native console hooks (or an inspector), console
// output is copied to the runtime's log before the engine's own console function runs.
var native = require('shared/native');
var global = require('shared/global');

var LEVELS = {debug: 0, info: 1, log: 1, warn: 2, error: 3};

function joined(args) {
    if (args.length === 1)
        return args[0];
    return Array.prototype.join.call(args, ' ');
}

function install() {
    if (native.nativeConsole === true || native.jsinspector === true)
        return;
    if (typeof global.console !== 'object' || global.console === null)
        global.console = {};
    var console = global.console;
    Object.keys(LEVELS).forEach(function (name) {
        var original = console[name];
        console[name] = function () {
            native.log(LEVELS[name], String(joined(arguments)));
            if (typeof original === 'function')
                return original.apply(console, arguments);
        };
    });
    var originalAssert = console.assert;
    console.assert = function (condition) {
        if (!condition) {
            var text = 'Assertion failed:';
            for (var i = 1; i < arguments.length; ++i)
                text += ' ' + arguments[i];
            native.log(3, text);
        }
        if (typeof originalAssert === 'function')
            return originalAssert.apply(console, arguments);
    };
}

install();
