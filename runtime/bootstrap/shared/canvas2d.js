'use strict';
// The Canvas 2D glue on the native CanvasRenderingContext2D: style, line and font setters that
// parse their values once, gradients, image data, drawImage, and the global `tolvan` with its
// font mapping.
var native = require('shared/native');
var global = require('shared/global');
var color = require('shared/color');
var batch = require('shared/glBatch');

// What each context last set; contexts that set nothing read the prototype's defaults.
var states = new WeakMap();
var DEFAULTS = {textBaseline: 'alphabetic', textAlign: 'left', globalAlpha: 1, fontName: '', lineDash: []};

function stateOf(context) {
    var state = states.get(context);
    if (!state) {
        state = {
            textBaseline: DEFAULTS.textBaseline,
            textAlign: DEFAULTS.textAlign,
            globalAlpha: DEFAULTS.globalAlpha,
            fontName: DEFAULTS.fontName,
            lineDash: DEFAULTS.lineDash.slice()
        };
        states.set(context, state);
    }
    return state;
}

function CanvasGradient(type, coordinates) {
    this.type = type;
    this.coordinates = coordinates;
    this.stops = [];
}

CanvasGradient.prototype.addColorStop = function (offset, value) {
    this.stops.push({offset: offset, color: color.parseColorString(value)});
};

// The gradient as 32-bit words: its coordinates as floats, then offset and colour per stop.
function gradientWords(gradient) {
    var count = gradient.coordinates.length + gradient.stops.length * 2;
    var buffer = new ArrayBuffer(count * 4);
    var floats = new Float32Array(buffer);
    var words = new Uint32Array(buffer);
    var position = 0;
    gradient.coordinates.forEach(function (value) {
        floats[position++] = value;
    });
    gradient.stops.forEach(function (stop) {
        floats[position++] = stop.offset;
        words[position++] = stop.color;
    });
    return buffer;
}

function setFillStyle(value) {
    if (typeof value === 'string' || value instanceof String) {
        this.nativeSetFillStyle(color.parseColorString(value));
    } else if (value instanceof CanvasGradient) {
        if (value.type === 0 || value.type === 1)
            this.nativeSetFillStyle(value.type, gradientWords(value));
        else
            console.error('unsupport gradient type');
    } else if (value && typeof value === 'object' && 'type' in value) {
        console.error('unsupport gradient type');
    }
}

function setLineWidth(value) {
    var width = value;
    if (typeof width === 'string')
        width = Number(width);
    else if (Array.isArray(width))
        width = width[0];
    if (typeof width !== 'number' || !(width > 0))
        return;
    this.nativeSetLineWidth(width);
}

function setLineCap(value) {
    this.nativeSetLineCap(value === 'round' ? 1 : value === 'square' ? 2 : 0);
}

function setFont(value) {
    var text = String(value);
    var tokens = text.split(',')[0].split(' ');
    var sizeToken = null;
    for (var i = 0; i < tokens.length; ++i) {
        if (tokens[i].indexOf('px') >= 0) {
            sizeToken = tokens[i];
            break;
        }
    }
    if (sizeToken === null)
        return;
    var size = parseFloat(sizeToken.replace('px', ''));
    if (isNaN(size))
        size = 10;
    var name = text.slice(text.indexOf(sizeToken) + sizeToken.length + 1);
    var state = stateOf(this);
    if (name !== state.fontName) {
        state.fontName = name;
        var mapping = global.tolvan && global.tolvan.fontMapping;
        var path = mapping && Object.prototype.hasOwnProperty.call(mapping, name) ? mapping[name] : name;
        this.nativeSetFontPath(path);
    }
    this.nativeSetFontInfo(size, text.indexOf('bold') >= 0, text.indexOf('italic') >= 0);
}

function storedProperty(proto, name, nativeSetter) {
    Object.defineProperty(proto, name, {
        configurable: true,
        get: function () {
            return stateOf(this)[name];
        },
        set: function (value) {
            var state = stateOf(this);
            if (state[name] === value)
                return;
            state[name] = value;
            this[nativeSetter](value);
        }
    });
}

function setOnlyProperty(proto, name, setter) {
    Object.defineProperty(proto, name, {configurable: true, get: undefined, set: setter});
}

function toInteger(value) {
    var number = Math.trunc(Number(value));
    return isNaN(number) ? 0 : number;
}

function install() {
    var type = native.CanvasRenderingContext2D;
    var proto = type && type.prototype;
    if (proto) {
        setOnlyProperty(proto, 'fillStyle', setFillStyle);
        setOnlyProperty(proto, 'strokeStyle', function (value) {
            this.nativeSetStrokeStyle(color.parseColorString(value));
        });
        setOnlyProperty(proto, 'lineWidth', setLineWidth);
        setOnlyProperty(proto, 'lineCap', setLineCap);
        setOnlyProperty(proto, 'font', setFont);
        storedProperty(proto, 'textBaseline', 'nativeSetTextBaseline');
        storedProperty(proto, 'textAlign', 'nativeSetTextAlign');
        storedProperty(proto, 'globalAlpha', 'nativeSetGlobalAlpha');

        proto.setLineDash = function (list) {
            stateOf(this).lineDash = Array.isArray(list) ? list.slice() : [];
        };
        proto.arc = function (x, y, radius, startAngle, endAngle, anticlockwise) {
            this.nativeArc(x, y, radius, startAngle, endAngle, !!anticlockwise);
        };
        proto.createLinearGradient = function (x0, y0, x1, y1) {
            return new CanvasGradient(0, [x0, y0, x1, y1]);
        };
        proto.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
            return new CanvasGradient(1, [x0, y0, r0, x1, y1, r1]);
        };
        proto.measureText = function (text) {
            return {width: this.nativeGetTextWidth(text)};
        };
        proto.getImageData = function (x, y, width, height) {
            var data = new Uint8Array(Math.max(0, toInteger(width) * toInteger(height) * 4));
            this.nativeGetImageData(x, y, width, height, data);
            return {width: width, height: height, data: data};
        };
        proto.putImageData = function (imageData, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
            if (!imageData || !imageData.data)
                return;
            // A dirty size left out is the image's; one given is taken as it is (0 writes nothing).
            var width = dirtyWidth === undefined ? imageData.width : toInteger(dirtyWidth);
            var height = dirtyHeight === undefined ? imageData.height : toInteger(dirtyHeight);
            this.nativePutImageData(imageData.data, imageData.width, imageData.height, toInteger(dx), toInteger(dy),
                                    toInteger(dirtyX), toInteger(dirtyY), width, height);
        };
        proto.drawImage = function (image) {
            if (!image)
                throw new Error('INVALID_STATE_ERR');
            var count = arguments.length;
            if (count !== 3 && count !== 5 && count !== 9)
                throw new Error('ARGUMENTS_NUMBER_ERR');
            // An image, or a canvas with a 2D context: the native side draws either.
            var source = image.nativeImage || image.$context2d;
            if (!source)
                return;
            // Passed on as they came, without an arguments array: a game draws thousands a frame.
            var a = arguments;
            if (count === 3)
                this.nativeDrawImage(source, a[1], a[2]);
            else if (count === 5)
                this.nativeDrawImage(source, a[1], a[2], a[3], a[4]);
            else
                this.nativeDrawImage(source, a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        };
        // The batched path (tolvan_native.nativeGLBatch) puts its writer over the native methods.
        if (native.nativeGLBatch === true)
            batch.installCanvas(proto);
        global.CanvasRenderingContext2D = type;
    }

    if (typeof global.tolvan !== 'object' || global.tolvan === null)
        global.tolvan = {};
    global.tolvan.registerFontMapping = function (name, path) {
        var tolvan = global.tolvan;
        if (!tolvan.fontMapping)
            return;
        if (tolvan.nativeRender === true)
            native.nrSetCustomFont(name, path);
        tolvan.fontMapping[name] = path;
    };
}

install();

exports.CanvasGradient = CanvasGradient;
