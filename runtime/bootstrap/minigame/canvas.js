'use strict';
// Canvases, images and fonts of the API. The first canvas a game makes is the screen
// canvas; the open data context's canvas is always offscreen.
var native = require('shared/native');
var global = require('shared/global');
var timers = require('shared/timerFunctions');
var batch = require('shared/glBatch');
var callbacks = require('./callbacks');
var Emitter = require('./emitter').Emitter;

var screenMade = false;

function Canvas(isScreen) {
    var width = native.getWindowInnerWidth() | 0, height = native.getWindowInnerHeight() | 0;
    this.$state = {screen: isScreen, width: isScreen ? width : 0, height: isScreen ? height : 0, context: null,
                   isWebGL: false};
    if (isScreen) {
        native.setCanvasWidth(width);
        native.setCanvasHeight(height);
        native.setCanvasStyleWidth(width);
        native.setCanvasStyleHeight(height);
    }
}

function sizeProperty(name, setScreen) {
    Object.defineProperty(Canvas.prototype, name, {
        get: function () { return this.$state[name]; },
        set: function (value) {
            var state = this.$state;
            state[name] = value | 0;
            if (state.screen)
                native[setScreen](state[name]);
            if (state.context && typeof state.context[setScreen] === 'function')
                state.context[setScreen](state[name]);
        }
    });
}

sizeProperty('width', 'setCanvasWidth');
sizeProperty('height', 'setCanvasHeight');

// One context per canvas: asking again gives it for its own kind and null for the other.
Canvas.prototype.getContext = function (type) {
    var state = this.$state;
    var isWebGL = type === 'webgl';
    if (state.context)
        return state.isWebGL === isWebGL ? state.context : null;
    var kind = isWebGL ? native.WebGLRenderingContext : native.CanvasRenderingContext2D;
    if (!kind) {
        console.error('getContext: no ' + (isWebGL ? 'webgl' : '2d') + ' context in this runtime');
        return null;
    }
    var context = kind.create(state.screen);
    if (!context)
        return null;
    var nativeContext = context;
    if (native.nativeGLBatch === true)
        context = batch.wrap(context, isWebGL);
    state.context = context;
    state.isWebGL = isWebGL;
    // drawImage takes a canvas through its native 2D context.
    if (!isWebGL)
        Object.defineProperty(this, '$context2d', {configurable: true, value: nativeContext});
    context.canvas = this;
    if (typeof context.setCanvasWidth === 'function')
        context.setCanvasWidth(state.width);
    if (typeof context.setCanvasHeight === 'function')
        context.setCanvasHeight(state.height);
    return context;
};

['copyTexImage2DToCurrentTexture', 'copyTexSubImage2DToCurrentTexture', 'toDataURL'].forEach(function (name) {
    Canvas.prototype[name] = function () {
        var context = this.$state.context;
        return context ? context[name].apply(context, arguments) : undefined;
    };
});

function tempFileArguments(canvas, options) {
    var o = options || {};
    var number = function (value, fallback) { return typeof value === 'number' ? value : fallback; };
    var width = number(o.width, canvas.width), height = number(o.height, canvas.height);
    var quality = number(o.quality, 1);
    if (!(quality > 0 && quality <= 1))
        quality = 1;
    return [number(o.x, 0), number(o.y, 0), width, height, number(o.destWidth, width), number(o.destHeight, height),
            o.fileType === 'jpg', quality];
}

Canvas.prototype.toTempFilePathSync = function (options) {
    var context = this.$state.context;
    return context ? context.toTempFilePathSync.apply(context, tempFileArguments(this, options)) : '';
};

Canvas.prototype.toTempFilePath = function (options) {
    var path = this.toTempFilePathSync(options);
    callbacks.deferredSuccess(options, {errMsg: 'canvasToTempFilePath:ok', tempFilePath: path});
};

function createCanvas() {
    var canvas = new Canvas(!screenMade);
    screenMade = true;
    return canvas;
}

function createOffscreenCanvas() {
    return new Canvas(false);
}

// One load per source: images that ask for a source being loaded wait for it.
var loading = Object.create(null);

function GameImage() {
    var image = this;
    var nativeImage = new native.Image();
    nativeImage.nativeId = nativeImage.imageId;
    this.nativeImage = nativeImage;
    this.$events = new Emitter();
    this.$src = '';
    nativeImage.onload = function () { image.$dispatch('load'); };
    nativeImage.onerror = function () { image.$dispatch('error'); };
}

GameImage.prototype.$dispatch = function (type) {
    var event = {type: type, target: this};
    if (typeof this['on' + type] === 'function')
        this['on' + type](event);
    this.$events.emit(type, event);
};

GameImage.prototype.addEventListener = function (type, listener) { this.$events.on(type, listener); };
GameImage.prototype.removeEventListener = function (type, listener) { this.$events.off(type, listener); };

['width', 'height'].forEach(function (name) {
    Object.defineProperty(GameImage.prototype, name, {
        get: function () { return this.nativeImage[name]; },
        set: function () {}
    });
});

function loadSource(image, src) {
    if (loading[src]) {
        loading[src].push(image);
        return;
    }
    loading[src] = [image];
    native.fs.loadFileWithSrc(src, {
        onSuccess: function (path) {
            var waiting = loading[src] || [];
            delete loading[src];
            waiting.forEach(function (each) { each.nativeImage.loadByPath(path); });
        },
        onError: function (error) {
            var waiting = loading[src] || [];
            delete loading[src];
            console.log('Downloading ' + src + ' FAILED. error: ' + error);
            timers.setTimeout(function () {
                waiting.forEach(function (each) { each.$dispatch('error'); });
            }, 0);
        }
    }, false);
}

Object.defineProperty(GameImage.prototype, 'src', {
    get: function () { return this.$src; },
    set: function (value) {
        var src = String(value);
        this.$src = src;
        if (src.indexOf('base64,') >= 0)
            this.nativeImage.loadByBase64(src);
        else
            loadSource(this, src);
    }
});

function fontMapping() {
    if (typeof global.tolvan !== 'object' || global.tolvan === null)
        global.tolvan = {};
    if (!global.tolvan.fontMapping)
        global.tolvan.fontMapping = {};
    return global.tolvan.fontMapping;
}

function loadFont(path) {
    var context2d = native.CanvasRenderingContext2D;
    if (!context2d || typeof context2d.gameLoadFont !== 'function')
        return null;
    var font;
    try {
        font = JSON.parse(context2d.gameLoadFont(path));
    } catch (error) {
        return null;
    }
    if (!font || !font.name)
        return null;
    fontMapping()[font.name] = font.path;
    return font.name;
}

function getTextLineHeight(options) {
    var o = options || {};
    var context2d = native.CanvasRenderingContext2D;
    if (!o.text || !context2d || typeof context2d.getTextHeight !== 'function')
        return 0;
    var family = o.fontFamily || 'Arial';
    var mapping = fontMapping();
    var font = Object.prototype.hasOwnProperty.call(mapping, family) ? mapping[family] : family;
    return context2d.getTextHeight(font, String(o.text), o.fontSize || 19, o.fontWeight === 'bold', o.fontStyle === 'italic');
}

function install(api) {
    api.createCanvas = createCanvas;
    api.createImage = function () { return new GameImage(); };
    api.loadFont = loadFont;
    api.getTextLineHeight = getTextLineHeight;
}

exports.install = install;
exports.createOffscreenCanvas = createOffscreenCanvas;
