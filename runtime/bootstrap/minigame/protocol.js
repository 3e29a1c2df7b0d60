'use strict';
// Runtime objects: script objects whose work a native host handler does. They talk to the
// host through tolvan_native.sendInfoToPlugin ("RTObjCreate", "RTObjMsg", "RTObjDestroy",
// "RTGlobalCallback") and hear it through the "invokeCallback" hook ("RTObjMsg",
// "RTGlobalEvent"). Every value is JSON text inside the JSON message.
var native = require('shared/native');
var Emitter = require('./emitter').Emitter;

var nextId = 1;
var live = new Map();
var byOwner = new WeakMap();
var globalEvents = new Emitter();

function send(name, value) {
    native.sendInfoToPlugin(JSON.stringify({functionName: name, value: JSON.stringify(value)}));
}

function asObject(data) {
    return data !== null && typeof data === 'object' ? data : {};
}

function RuntimeObject(type, data, owner) {
    this.type = type;
    this.id = nextId++;
    this.emitter = new Emitter();
    this.destroyed = false;
    this.owner = owner;
    live.set(this.id, this);
    if (owner)
        byOwner.set(owner, this);
    send('RTObjCreate', {type: type, obj: this.id, data: asObject(data)});
}

RuntimeObject.prototype.send = function (cmd, data) {
    if (this.destroyed)
        return;
    send('RTObjMsg', {obj: this.id, cmd: cmd, data: asObject(data)});
};

RuntimeObject.prototype.on = function (cmd, listener) {
    this.emitter.on(cmd, listener);
};

RuntimeObject.prototype.off = function (cmd, listener) {
    this.emitter.off(cmd, listener);
};

RuntimeObject.prototype.destroy = function () {
    if (this.destroyed)
        return;
    this.destroyed = true;
    live.delete(this.id);
    if (this.owner)
        byOwner.delete(this.owner);
    send('RTObjDestroy', {obj: this.id});
};

function withoutCallbacks(options) {
    var data = {};
    Object.keys(asObject(options)).forEach(function (key) {
        if (key !== 'success' && key !== 'fail' && key !== 'complete')
            data[key] = options[key];
    });
    return data;
}

// A host operation: the host answers once, "success" or "fail", and the object goes.
function Request(type, options) {
    var object = new RuntimeObject(type, withoutCallbacks(options), this);
    function finish(first) {
        return function (data) {
            object.destroy();
            if (options && typeof options[first] === 'function')
                options[first](data);
            if (options && typeof options.complete === 'function')
                options.complete(data);
        };
    }
    object.on('success', finish('success'));
    object.on('fail', finish('fail'));
    this.object = object;
}

function request(type, options) {
    return new Request(type, options);
}

// Each listener's result, undefined for one that threw.
function globalCallback(cmd, data, id) {
    var results = globalEvents.listenersOf(cmd).map(function (listener) {
        try {
            return listener(data);
        } catch (error) {
            console.error(String(error));
            return undefined;
        }
    });
    // JSON writes an undefined result as null, so each result keeps its place.
    send('RTGlobalCallback', {cmd: cmd, id: id, ret: results});
}

function parsed(value) {
    if (typeof value !== 'string')
        return asObject(value);
    try {
        return asObject(JSON.parse(value));
    } catch (error) {
        return {};
    }
}

// The "invokeCallback" hook.
function invokeCallback(message) {
    var envelope;
    try {
        envelope = JSON.parse(message);
    } catch (error) {
        console.error('invokeCallback: not a message: ' + String(message).slice(0, 64));
        return;
    }
    if (!envelope || typeof envelope !== 'object')
        return;
    var value = parsed(envelope.value);
    if (envelope.functionName === 'RTObjMsg') {
        var object = live.get(value.obj);
        if (object)
            object.emitter.emit(value.cmd, value.data);
    } else if (envelope.functionName === 'RTGlobalEvent') {
        if (value.id === undefined)
            globalEvents.emit(value.cmd, value.data);
        else
            globalCallback(value.cmd, value.data, value.id);
    }
}

function customPromise(name, options) {
    return request('custom.' + name, options);
}

function onCustomEvent(name, listener) {
    globalEvents.on('custom.' + name, listener);
}

function offCustomEvent(name, listener) {
    globalEvents.off('custom.' + name, listener);
}

exports.RuntimeObject = RuntimeObject;
exports.request = request;
exports.send = send;
exports.globalEvents = globalEvents;
exports.invokeCallback = invokeCallback;
exports.customPromise = customPromise;
exports.onCustomEvent = onCustomEvent;
exports.offCustomEvent = offCustomEvent;
