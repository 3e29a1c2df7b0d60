'use strict';
// Input and text-area elements drive the runtime's native text input boxes: focusing one
// opens a box over the element's place on screen, and the box's text comes back as input
// events. Keys pressed on the game view come as keydown and keyup events.
var native = require('shared/native');
var global = require('shared/global');
var domClass = require('web/domClass');
var events = require('web/events');
var document = require('web/document').document;
var nodeTouches = require('web/node');

var INPUT = 1, TEXTAREA = 2;
var current = null;
var states = new WeakMap();

function stateOf(element) {
    return states.get(element);
}

function textInput() {
    return native.TextInputOp;
}

function pixels(value) {
    var number = parseInt(String(value === undefined ? '' : value).replace('px', ''), 10);
    return isNaN(number) ? 0 : number;
}

function fontColor(style) {
    var parsed = style && typeof style.parsedColor === 'function' ? style.parsedColor() : 0xffffffff;
    return parsed >>> 8;
}

function updateConfig(element) {
    var state = stateOf(element);
    textInput().inputUpdateConfig(state.kind, JSON.stringify({text: state.value, font_color: fontColor(element.style)}));
}

function parentHeight(element) {
    var parent = element.parentNode;
    return parent && parent.style ? pixels(parent.style.height) : 0;
}

// The vertical adjustment of a box of `height` in its parent by the element's alignment.
function alignedY(element, y, height, scaleY) {
    var align = element.style && typeof element.style.getVerticalAlignType === 'function'
        ? element.style.getVerticalAlignType() : 0;
    var room = parentHeight(element) * scaleY - height;
    if (align === 2)
        return y + room / 2;
    if (align === 1)
        return y + room;
    return y;
}

function focus() {
    var state = stateOf(this);
    if (!state)
        return;
    if (current && current !== this && stateOf(current) && stateOf(current).editing)
        current.blur();
    if (state.editing)
        this.blur();
    current = this;
    var style = this.style || {};
    var padding = String(style.padding === undefined ? '' : style.padding).split(' ');
    var topPadding = pixels(padding.length >= 3 ? padding[2] : padding[0]);
    var point = {x: 0, y: 0, scaleX: 1, scaleY: 1};
    if (typeof style.accumulateLayout === 'function')
        style.accumulateLayout(point);
    var width = pixels(style.width) * point.scaleX;
    var height = (pixels(style.height) + topPadding) * point.scaleY;
    state.y = point.y;
    state.scaleY = point.scaleY;
    var y = alignedY(this, point.y, height, point.scaleY);
    textInput().inputShowKeyboard(state.kind, JSON.stringify({
        inputType: state.type,
        returnType: 1,
        maxLength: state.maxLength,
        x: point.x,
        y: y,
        width: width,
        height: height,
        font_size: pixels(style.fontSize) * point.scaleX,
        font_color: fontColor(style),
        textAlign: style.textAlign,
        verticalAlign: style.verticalAlign,
        scaleX: 1,
        scaleY: 1
    }));
    state.editing = true;
    updateConfig(this);
    this.dispatchEvent({type: 'focus', target: this});
}

// Ends an element's editing once; answers whether it was editing.
function endEditing(element) {
    var state = stateOf(element);
    if (!state || !state.editing)
        return false;
    state.editing = false;
    return true;
}

function blur() {
    if (!endEditing(this))
        return;
    // The box reports its final text (an input event) before it closes.
    textInput().inputHideKeyboard(stateOf(this).kind);
    this.dispatchEvent({type: 'blur', target: this});
}

// An element taken out of the page (itself or with an ancestor) loses its box at once.
function extendRemoval() {
    var proto = domClass.prototypeOf('HTMLNode');
    if (!proto || typeof proto.removeChild !== 'function')
        return;
    var removeChild = proto.removeChild;
    proto.removeChild = function (child) {
        // Checked before the removal, while the child still holds the element.
        var editing = current && stateOf(current) && stateOf(current).editing ? current : null;
        var holds = editing && child && (child === editing
            || (typeof child.contains === 'function' && child.contains(editing)));
        var result = removeChild.apply(this, arguments);
        if (holds)
            editing.blur();
        return result;
    };
}

function extendClass(name, kind) {
    var proto = domClass.prototypeOf(name);
    if (!proto)
        return;
    proto.nativeDomInit = function () {
        states.set(this, {kind: kind, value: '', type: 'text', editing: false, maxLength: -1, y: 0, scaleY: 1});
        if (this.style) {
            this.style.textAlign = 'left';
            this.style.verticalAlign = kind === INPUT ? 'middle' : 'top';
        }
    };
    Object.defineProperty(proto, 'value', {
        configurable: true,
        get: function () {
            var state = stateOf(this);
            return state ? state.value : '';
        },
        set: function (value) {
            var state = stateOf(this);
            if (!state)
                return;
            state.value = value;
            if (state.editing)
                updateConfig(this);
        }
    });
    Object.defineProperty(proto, 'type', {
        configurable: true,
        get: function () {
            var state = stateOf(this);
            return state ? state.type : 'text';
        },
        set: function (value) {
            var state = stateOf(this);
            if (state)
                state.type = value;
        }
    });
    Object.defineProperty(proto, 'maxLength', {
        configurable: true,
        get: function () {
            var state = stateOf(this);
            return state ? state.maxLength : -1;
        },
        set: function (value) {
            var state = stateOf(this);
            if (state)
                state.maxLength = value;
        }
    });
    proto.setAttribute = function () {};
    proto.removeAttribute = function () {};
    proto.focus = focus;
    proto.blur = blur;
    if (kind === TEXTAREA) {
        proto.onHeightChanged = function (value) {
            var state = stateOf(this);
            if (!state || !state.editing)
                return;
            var height = value * state.scaleY;
            var y = alignedY(this, state.y, height, state.scaleY);
            textInput().inputUpdateBound(JSON.stringify({y: y, height: height}));
        };
    }
}

function extend() {
    extendClass('HTMLInputElement', INPUT);
    extendClass('HTMLTextareaElement', TEXTAREA);
    extendRemoval();
}

// The bits of a key hook's flags, by the event property each sets.
var KEY_FLAGS = {repeat: 1, shiftKey: 2, ctrlKey: 4, altKey: 8, metaKey: 16};

// A key event goes where a browser's would bubble: the input being edited, the document, the
// window; a listener's stopPropagation ends the path.
function dispatchKey(type, key, code, keyCode, flags) {
    var event = new events.Event(type);
    event.key = String(key);
    event.code = String(code);
    event.keyCode = event.which = keyCode | 0;
    event.charCode = 0;
    event.location = 0;
    event.bubbles = true;
    event.cancelable = true;
    event.defaultPrevented = false;
    Object.keys(KEY_FLAGS).forEach(function (name) {
        event[name] = ((flags | 0) & KEY_FLAGS[name]) !== 0;
    });
    var stopped = false;
    event.stopPropagation = event.stopImmediatePropagation = function () {
        stopped = true;
    };
    event.preventDefault = function () {
        event.defaultPrevented = true;
    };
    var path = [];
    if (current && stateOf(current) && stateOf(current).editing)
        path.push(current);
    path.push(document, global);
    for (var i = 0; i < path.length && !stopped; ++i) {
        event.currentTarget = path[i];
        path[i].dispatchEvent(event);
    }
}

function installHooks() {
    native.keyDown = function (key, code, keyCode, flags) {
        dispatchKey('keydown', key, code, keyCode, flags);
    };
    native.keyUp = function (key, code, keyCode, flags) {
        dispatchKey('keyup', key, code, keyCode, flags);
    };
    native.updateTextFromNative = function (text) {
        if (!current)
            return;
        var state = stateOf(current);
        if (state)
            state.value = text;
        if (typeof current.oninput === 'function')
            current.oninput();
        else
            current.dispatchEvent({type: 'input', target: current});
    };
    native.exitEditboxEdittingFromNative = function () {
        // The box closed itself (return key, a tap on the game): the element is blurred.
        var element = current;
        if (element && endEditing(element))
            element.dispatchEvent({type: 'blur', target: element});
        nodeTouches.dispatchTouches('click', 0, [], [], []);
    };
}

exports.extend = extend;
exports.installHooks = installHooks;
