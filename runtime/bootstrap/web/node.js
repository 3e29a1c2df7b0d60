'use strict';
// Element events: listeners on HTMLNode objects, and the touch registry through which the
// runtime's touch and click hooks reach the elements that listen for them.
var native = require('shared/native');
var domClass = require('web/domClass');
var events = require('web/events');

var TOUCH_TYPES = ['click', 'touchstart', 'touchmove', 'touchend', 'touchcancel'];
// type -> elements, in the order they first listened. An element is listed once per type
// however many listeners it has: each listener then hears each touch once.
var registry = Object.create(null);
TOUCH_TYPES.forEach(function (type) {
    registry[type] = [];
});

function register(element, type) {
    var list = registry[type];
    if (list && list.indexOf(element) < 0)
        list.push(element);
}

function unregister(element, type) {
    var list = registry[type];
    if (!list)
        return;
    var emitter = events.emitterOf(element, false);
    if (emitter && emitter.has(type))
        return;
    for (var i = list.length - 1; i >= 0; --i) {
        if (list[i] === element)
            list.splice(i, 1);
    }
}

function touchList(type, count, ids, xs, ys) {
    var touches = [];
    for (var i = 0; i < count; ++i) {
        var touch = new events.Event(type);
        touch.identifier = ids[i];
        touch.screenX = touch.clientX = touch.pageX = xs[i];
        touch.screenY = touch.clientY = touch.pageY = ys[i];
        touch.radiusX = 2;
        touch.radiusY = 2;
        touch.rotationAngle = 0;
        touch.force = 1;
        touches.push(touch);
    }
    return touches;
}

// The event of one hook call, dispatched to every element registered for its type.
function dispatchTouches(type, count, ids, xs, ys) {
    var touches = touchList(type, count | 0, ids || [], xs || [], ys || []);
    var event = new events.Event('touch');
    event.touches = touches;
    event.targetTouches = touches;
    event.changedTouches = touches;
    event.pageX = touches.length > 0 ? touches[0].pageX : undefined;
    event.pageY = touches.length > 0 ? touches[0].pageY : undefined;
    event.type = type;
    registry[type].slice().forEach(function (element) {
        event.target = element;
        element.dispatchEvent(event);
    });
}

function extend() {
    var proto = domClass.prototypeOf('HTMLNode');
    if (!proto)
        return;
    proto.addEventListener = function (type, listener) {
        events.emitterOf(this, true).add(type, listener);
        register(this, type);
    };
    proto.removeEventListener = function (type, listener) {
        var emitter = events.emitterOf(this, false);
        if (emitter)
            emitter.remove(type, listener);
        unregister(this, type);
    };
    proto.dispatchEvent = function (event) {
        // An element's own dispatch reaches its listeners; its "on" properties are called
        // by whoever dispatches (script loads), never twice.
        return events.dispatch(events.emitterOf(this, false), this, event, true);
    };
}

function installHooks() {
    var hooks = {touchDown: 'touchstart', touchMove: 'touchmove', touchUp: 'touchend', touchCancel: 'touchcancel',
                 click: 'click'};
    Object.keys(hooks).forEach(function (name) {
        native[name] = function (count, ids, xs, ys) {
            dispatchTouches(hooks[name], count, ids, xs, ys);
        };
    });
}

exports.extend = extend;
exports.installHooks = installHooks;
exports.dispatchTouches = dispatchTouches;
