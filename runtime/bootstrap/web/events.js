'use strict';
// Events of the browser layer: the Event class, the emitter that window, document, requests
// and audio dispatch through, and the event-target methods that keep an object's listeners
// beside it in a weak map.

function Event(type) {
    this.cancelBubble = false;
    this.cancelable = false;
    this.target = null;
    this.timeStamp = null;
    this.type = type;
}

Event.prototype.initCustomEvent = function (type) {
    if (type)
        this.type = type;
};

Event.prototype.initEvent = function (type, bubbles, cancelable) {
    this.type = type;
    this.cancelBubble = bubbles;
    this.cancelable = cancelable;
    this.timeStamp = null;
};

Event.prototype.preventDefault = function () {};
Event.prototype.stopPropagation = function () {};
Event.prototype.initMouseEvent = function () {};
Event.prototype.stopImmediatePropagation = function () {};

function callListener(listener, target, event) {
    if (typeof listener === 'function')
        listener.call(target, event);
    else if (listener && typeof listener.handleEvent === 'function')
        listener.handleEvent(event);
}

// Per type: one listener, or a list of them once a second one joins.
function Emitter() {
    this.listeners = Object.create(null);
}

Emitter.prototype.add = function (type, listener) {
    if (typeof listener !== 'function' && (typeof listener !== 'object' || listener === null))
        throw new Error('TypeError: Type error');
    var current = this.listeners[type];
    if (current === undefined)
        this.listeners[type] = listener;
    else if (Array.isArray(current))
        current.push(listener);
    else
        this.listeners[type] = [current, listener];
};

Emitter.prototype.remove = function (type, listener) {
    if (!listener) {
        delete this.listeners[type];
        return;
    }
    if (typeof listener !== 'function')
        throw new Error('off only takes instances of Function');
    var current = this.listeners[type];
    if (current === listener) {
        delete this.listeners[type];
    } else if (Array.isArray(current)) {
        var index = current.indexOf(listener);
        if (index >= 0)
            current.splice(index, 1);
        if (current.length === 0)
            delete this.listeners[type];
        else if (current.length === 1)
            this.listeners[type] = current[0];
    }
};

Emitter.prototype.has = function (type) {
    return this.listeners[type] !== undefined;
};

// Runs the target's "on" + type property (unless `listenersOnly`), then the listeners of the
// type in order.
function dispatch(emitter, target, event, listenersOnly) {
    var type = event && event.type;
    if (event && typeof event === 'object' && (event.target === null || event.target === undefined))
        event.target = target;
    var handler = target && !listenersOnly ? target['on' + type] : undefined;
    var handled = false;
    if (typeof handler === 'function' || (handler && typeof handler === 'object')) {
        callListener(handler, target, event);
        handled = true;
    }
    var current = emitter ? emitter.listeners[type] : undefined;
    if (current !== undefined) {
        handled = true;
        if (Array.isArray(current)) {
            current.slice().forEach(function (listener) {
                callListener(listener, target, event);
            });
        } else {
            callListener(current, target, event);
        }
    }
    if (!handled && type === 'error')
        console.error('unhandled error event', event);
    return true;
}

// The event-target methods of requests and audio: listeners live in a weak map, so an
// object that never had one only dispatches to its "on" + type property.
var emitters = new WeakMap();

function emitterOf(target, create) {
    var emitter = emitters.get(target);
    if (!emitter && create) {
        emitter = new Emitter();
        emitters.set(target, emitter);
    }
    return emitter;
}

var EventTarget = {
    addEventListener: function (type, listener) {
        emitterOf(this, true).add(type, listener);
    },
    removeEventListener: function (type, listener) {
        var emitter = emitterOf(this, false);
        if (emitter)
            emitter.remove(type, listener);
    },
    dispatchEvent: function (event) {
        return dispatch(emitterOf(this, false), this, event);
    }
};

function mixinEventTarget(proto) {
    proto.addEventListener = EventTarget.addEventListener;
    proto.removeEventListener = EventTarget.removeEventListener;
    proto.dispatchEvent = EventTarget.dispatchEvent;
}

// An object of its own (window, document) with its emitter.
function makeEmitterMethods(target) {
    var emitter = new Emitter();
    return {
        emitter: emitter,
        addEventListener: function (type, listener) {
            emitter.add(type, listener);
        },
        removeEventListener: function (type, listener) {
            emitter.remove(type, listener);
        },
        dispatchEvent: function (event) {
            return dispatch(emitter, target, event);
        }
    };
}

exports.Event = Event;
exports.Emitter = Emitter;
exports.dispatch = dispatch;
exports.emitterOf = emitterOf;
exports.mixinEventTarget = mixinEventTarget;
exports.makeEmitterMethods = makeEmitterMethods;
