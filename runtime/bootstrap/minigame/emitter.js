'use strict';
// Listeners by event name, for runtime objects and the layer's global events. A listener
// that throws is logged and the others still run: one faulty handler must not silence the
// rest.

function Emitter() {
    this.listeners = Object.create(null);
}

Emitter.prototype.on = function (name, listener) {
    if (typeof listener !== 'function')
        return;
    var list = this.listeners[name] || (this.listeners[name] = []);
    list.push(listener);
};

// Without a listener every listener of the event goes.
Emitter.prototype.off = function (name, listener) {
    var list = this.listeners[name];
    if (!list)
        return;
    if (listener === undefined) {
        delete this.listeners[name];
        return;
    }
    var index = list.indexOf(listener);
    if (index >= 0)
        list.splice(index, 1);
};

Emitter.prototype.has = function (name) {
    var list = this.listeners[name];
    return !!list && list.length > 0;
};

// A copy: listeners may add or remove listeners while they run.
Emitter.prototype.listenersOf = function (name) {
    var list = this.listeners[name];
    return list ? list.slice() : [];
};

Emitter.prototype.emit = function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    this.listenersOf(name).forEach(function (listener) {
        try {
            listener.apply(undefined, args);
        } catch (error) {
            console.error(error && error.stack ? error + '\n' + error.stack : String(error));
        }
    });
};

exports.Emitter = Emitter;
