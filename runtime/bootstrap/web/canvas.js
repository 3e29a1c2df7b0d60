'use strict';
// Canvas elements: one context per canvas, and the screen canvas (the first canvas added to
// the document), whose size and style box are the runtime's canvas metrics.
var native = require('shared/native');
var global = require('shared/global');
var fps = require('web/fps');
var domClass = require('web/domClass');
var batch = require('shared/glBatch');
var style = require('web/style');

var screenCanvas = null;
var privates = new WeakMap();

// A size the page's markup gave the canvas ("<canvas width=320>"), or 0.
function markupSize(canvas, name) {
    var text = typeof canvas.getAttribute === 'function' ? canvas.getAttribute(name) : null;
    var size = parseInt(text, 10);
    return isNaN(size) || size < 0 ? 0 : size;
}

function stateOf(canvas) {
    var state = privates.get(canvas);
    if (!state) {
        // A canvas written in the page starts with the size its markup gives it, so that
        // pages which size their canvas only in markup draw at that size.
        state = {width: markupSize(canvas, 'width'), height: markupSize(canvas, 'height'), context: null,
                 contextType: ''};
        privates.set(canvas, state);
    }
    return state;
}

function isScreen(canvas) {
    return canvas === screenCanvas;
}

function sizeProperty(proto, name, setScreen, setContext) {
    Object.defineProperty(proto, name, {
        configurable: true,
        get: function () { return stateOf(this)[name]; },
        set: function (value) {
            var state = stateOf(this);
            var size = value | 0;
            state[name] = size;
            state[name + 'Set'] = true;
            if (isScreen(this))
                native[setScreen](size);
            if (state.context && typeof state.context[setContext] === 'function')
                state.context[setContext](size);
        }
    });
}

// A CSS angle as whole degrees: "rotate(-90deg)" gives 270.
function rotationDegrees(text) {
    var end = text.indexOf('deg)');
    var degrees = parseInt(text.slice('rotate('.length, end >= 0 ? end : undefined), 10);
    if (isNaN(degrees))
        return 0;
    return degrees < 0 ? degrees + 360 : degrees;
}

function makeScreenCanvas(canvas) {
    screenCanvas = canvas;
    // The runtime's canvas size follows a size the markup gave and nothing changed since, or
    // the size the script gave the canvas before it was added (a renderer's view).
    var state = stateOf(canvas);
    var width = markupSize(canvas, 'width'), height = markupSize(canvas, 'height');
    if ((width > 0 && state.width === width) || state.widthSet)
        native.setCanvasWidth(state.width);
    if ((height > 0 && state.height === height) || state.heightSet)
        native.setCanvasHeight(state.height);
    // A canvas written in the page has no style object yet: it gets it now, so that every
    // later look-up finds the one that reads the runtime's box.
    style.ensureStyle(canvas).style.$screen = {
        width: function () { return native.getCanvasStyleWidth(); },
        height: function () { return native.getCanvasStyleHeight(); }
    };
    if (state.context && typeof state.context.drawToDrawingBuffer === 'function')
        state.context.drawToDrawingBuffer();
    var parent = canvas.parentNode;
    if (parent && typeof parent.getBoundingClientRect === 'function') {
        var rect = parent.getBoundingClientRect();
        if (rect) {
            parent.clientWidth = rect.width;
            parent.clientHeight = rect.height;
        }
    }
}

function extend() {
    var proto = domClass.prototypeOf('HTMLCanvasElement');
    if (!proto)
        return;
    sizeProperty(proto, 'width', 'setCanvasWidth', 'setCanvasWidth');
    sizeProperty(proto, 'height', 'setCanvasHeight', 'setCanvasHeight');
    Object.defineProperty(proto, 'clientWidth', {
        configurable: true,
        get: function () { return stateOf(this).width; }
    });
    Object.defineProperty(proto, 'clientHeight', {
        configurable: true,
        get: function () { return stateOf(this).height; }
    });

    proto.nativeDomInit = function () {
        fps.replaceFpsDisplay();
        var state = stateOf(this);
        state.width = global.innerWidth | 0;
        state.height = global.innerHeight | 0;
    };

    proto.getContext = function (type) {
        var state = stateOf(this);
        var kind = type === '2d' ? '2d' : 'webgl';
        if (state.context)
            return state.contextType === kind ? state.context : null;
        var context;
        if (type === 'webgl')
            context = native.WebGLRenderingContext.create(isScreen(this));
        else if (type === '2d')
            context = native.CanvasRenderingContext2D.create(isScreen(this));
        else
            return undefined;
        if (!context)
            return context;
        var nativeContext = context;
        if (native.nativeGLBatch === true)
            context = batch.wrap(context, kind === 'webgl');
        state.context = context;
        state.contextType = kind;
        // drawImage takes a canvas through its native 2D context.
        if (kind === '2d')
            Object.defineProperty(this, '$context2d', {configurable: true, value: nativeContext});
        context.canvas = this;
        if (typeof context.setCanvasWidth === 'function')
            context.setCanvasWidth(state.width);
        if (typeof context.setCanvasHeight === 'function')
            context.setCanvasHeight(state.height);
        return context;
    };

    proto.getBoundingClientRect = function () {
        return {
            top: native.getCanvasStyleTop(),
            left: native.getCanvasStyleLeft(),
            width: native.getCanvasStyleWidth(),
            height: native.getCanvasStyleHeight(),
            bottom: 0,
            right: 0
        };
    };

    // `destination` is the WebGL context whose upload took this canvas.
    proto.copyTexImage2DToCurrentTexture = function (target, level, type, destination) {
        var context = stateOf(this).context;
        return context ? context.copyTexImage2DToCurrentTexture(target, level, type, destination) : false;
    };
    proto.copyTexSubImage2DToCurrentTexture = function (target, level, xoffset, yoffset, destination) {
        var context = stateOf(this).context;
        return context ? context.copyTexSubImage2DToCurrentTexture(target, level, xoffset, yoffset, destination)
                       : false;
    };

    proto.onAddToDocument = function () {
        if (screenCanvas === null)
            makeScreenCanvas(this);
    };

    // The style of the screen canvas is the runtime's canvas style box.
    proto.onWidthChanged = function (value) {
        if (isScreen(this))
            native.setCanvasStyleWidth(value);
    };
    proto.onHeightChanged = function (value) {
        if (isScreen(this))
            native.setCanvasStyleHeight(value);
    };
    proto.onTopChanged = function (value) {
        if (isScreen(this))
            native.setCanvasStyleTop(value);
    };
    proto.onLeftChanged = function (value) {
        if (isScreen(this))
            native.setCanvasStyleLeft(value);
    };
    proto.onTransformChanged = function (text) {
        if (!isScreen(this))
            return;
        if (text.indexOf('rotate(') === 0) {
            if (rotationDegrees(text) % 180 !== 0)
                native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0);
        } else if (text.indexOf('matrix') === 0) {
            var values = text.slice(text.indexOf('(') + 1).replace(')', '').split(',').map(parseFloat);
            native.setCanvasStyleTransform(values[0], values[1], values[2], values[3], values[4], values[5]);
        }
    };

    proto.toDataURL = function () {
        var context = stateOf(this).context;
        return context ? context.toDataURL.apply(context, arguments) : '';
    };
    proto.focus = function () {};
}

exports.extend = extend;
exports.screenCanvas = function () {
    return screenCanvas;
};
