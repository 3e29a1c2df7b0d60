'use strict';
// eval goes and Function answers only the "return this" idiom that libraries use to find the
// global object. This keeps well-behaved game code off dynamic code; it is no security
// boundary (other ways to evaluate text remain), and nothing relies on it as one.
var global = require('shared/global');

function install() {
    var FormerFunction = global.Function;
    var prototype = FormerFunction.prototype;
    var fixed = {};
    function Function() {
        if (arguments.length > 0 && arguments[arguments.length - 1] === 'return this')
            return function () { return fixed; };
        return undefined;
    }
    Function.prototype = prototype;
    Object.defineProperty(prototype, 'constructor', {value: Function, writable: true, configurable: true});
    global.eval = null;
    global.Function = Function;
}

exports.install = install;
