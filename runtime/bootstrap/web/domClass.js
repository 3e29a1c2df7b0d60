'use strict';
// The prototype of a DOM element class on the global object, or null. The runtime's classes
// are constructor objects, which `typeof` reports as "object" rather than "function".
var global = require('shared/global');

function prototypeOf(name) {
    var type = global[name];
    if (!type || (typeof type !== 'function' && typeof type !== 'object'))
        return null;
    var proto = type.prototype;
    return proto && typeof proto === 'object' ? proto : null;
}

exports.prototypeOf = prototypeOf;
