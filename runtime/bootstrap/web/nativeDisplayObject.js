'use strict';
// The display-list writer (only with the global `nativeRender`): NativeDisplayObject wraps one
// NrNode and turns every change the game's engine makes to it into a command in one shared
// buffer of 32-bit words (word 0 the command count, word 1 the words in use, then the
// commands). The buffer goes to nrUpdate once per frame, whenever the next command would not
// fit, and before every native call that reads or draws the list, so those never see a stale
// tree. The command ids and the writers of the fixed-length commands are generated from the
// list the native reader is generated from (shared/displayListCommands).
//
// What the methods take: nodes as NativeDisplayObjects (or ids); bitmap data as
// NativeBitmapData objects (or ids); colours as 0xRRGGBB; filters as script objects
// {type: "colorTransform" | "blur" | "glow" | "custom" (or 1-4), uniforms: {name: number,
// array or {x, y, z, w}}, blurX, blurY (blur), vertexSrc, fragmentSrc (custom)}, to which the
// writer attaches their native filters.
var native = require('shared/native');
var commands = require('shared/displayListCommands');
var utf8 = require('shared/utf8');

var CAPACITY = 800000;
var OP = commands.op;
var NO_STRING = '';

var buffer = null, I = null, F = null, B = null;
var used = 2, count = 0;
// The generated writers of the fixed-length commands, made with the buffer.
var W = {};

// The buffer, made on first use: a page without the display list never pays for it.
function ensureBuffer() {
    if (buffer)
        return;
    buffer = new ArrayBuffer(CAPACITY * 4);
    I = new Int32Array(buffer);
    F = new Float32Array(buffer);
    B = new Uint8Array(buffer);
    I[1] = used = 2;
    var writers = commands.writers(I, F, begin, id);
    Object.keys(writers).forEach(function (name) {
        W[name] = writers[name];
    });
}

// Hands the commands written so far to the native reader; nothing when there are none.
function flush() {
    if (used === 2)
        return;
    I[0] = count;
    I[1] = used;
    used = 2;
    count = 0;
    native.nrUpdate(buffer);
    I[1] = 2;
}

// False (and a console error) for a command of `words` words that no buffer holds.
function fits(words) {
    if (2 + words <= CAPACITY)
        return true;
    console.error('NativeDisplayObject: a command of ' + words + ' words does not fit the display-list buffer');
    return false;
}

// Where a command of `words` words goes; -1 for one that no buffer holds. Every word of the
// command is computed before its room is taken, and nothing between here and its last word
// runs script code: a conversion may run a page's own (a valueOf, a getter), which may throw,
// write commands of its own or call a reader, which flushes the buffer. Room taken before that
// would go out half-written in the flush, and the rest of the command after it.
function begin(words) {
    ensureBuffer();
    if (!fits(words))
        return -1;
    if (used + words > CAPACITY)
        flush();
    var position = used;
    used += words;
    ++count;
    return position;
}

// How many values an array-like offers: 0 for a length that is no count, and no more than a
// buffer holds (so that a command of them is refused rather than converted).
function lengthOf(list) {
    var length = list.length;
    return length > 0 ? Math.floor(Math.min(length, CAPACITY)) : 0;
}

// The array the next conversion fills, kept from one command to the next. It is taken while a
// conversion runs: a command that a valueOf writes in the middle of one converts into its own.
var spareFloats = null;

// The first `length` values as floats, all converted (and any script code they run, run)
// before the command's room is taken.
function floatsOf(values, length) {
    var floats = spareFloats && spareFloats.length >= length ? spareFloats : new Float32Array(length);
    spareFloats = null;
    for (var i = 0; i < length; ++i)
        floats[i] = values[i];
    return floats;
}

// Copies converted floats into the command from word `at` on; their array serves the next
// conversion.
function writeFloats(floats, length, at) {
    for (var i = 0; i < length; ++i)
        F[at + i] = floats[i];
    if (!spareFloats || floats.length > spareFloats.length)
        spareFloats = floats;
}

// The id of a node, bitmap data or filter given as its object or as the id itself; 0 for none.
// Converted here, as every other word is before its command takes room: a page may give an
// object a $id of its own, whose valueOf runs the page's code.
function id(object) {
    if (typeof object === 'number')
        return object | 0;
    if (!object)
        return 0;
    if (object.$id === undefined)
        object.$id = object.nativeId | 0;
    return object.$id | 0;
}

function number(value, fallback) {
    return typeof value === 'number' ? value : fallback;
}

// The text, its terminator and zeros to the end of its last word: no byte of an earlier
// buffer's content stays behind in the padding.
function writeString(text, position) {
    var end = utf8.write(text, B, position * 4);
    do
        B[end++] = 0;
    while (end & 3);
}

// A float array command: the fixed words, then the count and the values.
function floatsCommand(op, first, second, values, hasSecond) {
    var list = values || [];
    var fixed = hasSecond ? 3 : 2;
    var length = lengthOf(list);
    if (!fits(fixed + 1 + length))
        return;
    var floats = floatsOf(list, length);
    var p = begin(fixed + 1 + length);
    if (p < 0)
        return;
    I[p] = op;
    I[p + 1] = first;
    if (hasSecond)
        I[p + 2] = second;
    I[p + fixed] = length;
    writeFloats(floats, length, p + fixed + 1);
}

function NativeDisplayObject(type) {
    ensureBuffer();
    this.$node = new native.NrNode(type | 0);
    this.$id = this.$node.nativeId;
    this.$scale9Grid = null;
}

var proto = NativeDisplayObject.prototype;
var generated = commands.methods(W);
Object.keys(generated).forEach(function (name) {
    proto[name] = generated[name];
});

// The node tree.
var SORT_MODES = {increaseY: 1, decreaseY: 2};
proto.addChildAt = function (child, index) {
    W.addChildAt(this, child, index === undefined ? 0x7fffffff : index);
};
proto.setChildrenSortMode = function (mode) {
    W.setChildrenSortMode(this, typeof mode === 'number' ? mode : SORT_MODES[mode] || 0);
};

// Transforms and properties: a rectangle or matrix as an object or as its numbers.
function rectCommand(write, node, x, y, width, height) {
    if (x && typeof x === 'object')
        write(node, x.x, x.y, x.width, x.height);
    else if (x === null || x === undefined)
        write(node, 0, 0, 0, 0);
    else
        write(node, x, y, width, height);
}
proto.setMaskRect = function (x, y, width, height) {
    rectCommand(W.setMaskRect, this, x, y, width, height);
};
proto.setScrollRect = function (x, y, width, height) {
    rectCommand(W.setScrollRect, this, x, y, width, height);
};
proto.setMatrix = function (a, b, c, d, tx, ty) {
    if (a && typeof a === 'object')
        W.setMatrix(this, a.a, a.b, a.c, a.d, a.tx, a.ty);
    else
        W.setMatrix(this, a, b, c, d, tx, ty);
};
proto.setMask = function (mask) {
    W.setMask(this, mask === null || mask === undefined || mask === -1 ? -1 : id(mask));
};
// A grid of null switches it off; the grid is sent again after every setTexture.
proto.setScale9Grid = function (x, y, width, height) {
    var grid = x && typeof x === 'object' ? [x.x, x.y, x.width, x.height]
        : x === null || x === undefined ? null : [x, y, width, height];
    if (grid)
        W.setScale9Grid(this, grid[0], grid[1], grid[2], grid[3]);
    else
        W.setScale9Grid(this, 0, 0, -1, -1);
    // Kept only once sent: a grid that cannot be sent would fail every later setTexture.
    this.$scale9Grid = grid;
};

// Graphics paths and fills.
proto.setBeginFill = function (colour, alpha) {
    W.setBeginFill(this, colour, number(alpha, 1));
};
proto.setLineStyle = function (thickness, colour, alpha) {
    W.setLineStyle(this, thickness > 0 ? thickness : 0, colour, number(alpha, 1));
};
proto.setDrawRoundRect = function (x, y, width, height, ellipseWidth, ellipseHeight) {
    W.setDrawRoundRect(this, x, y, width, height, ellipseWidth, number(ellipseHeight, -1));
};
proto.setDrawArc = function (x, y, radius, startAngle, endAngle, anticlockwise) {
    W.setDrawArc(this, x, y, radius, startAngle, endAngle, anticlockwise);
};
// type "linear" or any other (radial); one colour, alpha and ratio (0-255) per stop; the
// matrix {a, b, c, d, tx, ty}.
proto.setBeginGradientFill = function (type, colours, alphas, ratios, matrix) {
    var list = colours || [];
    var m = matrix || {a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0};
    var fixed = [m.a * 819.2, m.b * 819.2, m.c * 819.2, m.d * 819.2, +m.tx, +m.ty];
    var stops = [];
    for (var i = 0; i < list.length; ++i) {
        var alpha = alphas ? number(alphas[i], 1) : 1;
        stops.push((ratios ? ratios[i] : 0) / 255, ((list[i] & 0xFFFFFF) << 8) | ((alpha * 255) & 0xFF));
    }
    var node = id(this);
    var p = begin(10 + stops.length);
    if (p < 0)
        return;
    I[p] = OP.setBeginGradientFill;
    I[p + 1] = node;
    I[p + 2] = type === 'linear' ? 0 : 1;
    I[p + 3] = stops.length / 2;
    for (var k = 0; k < 6; ++k)
        F[p + 4 + k] = fixed[k];
    for (var s = 0; s < stops.length; s += 2) {
        F[p + 10 + s] = stops[s];
        I[p + 11 + s] = stops[s + 1];
    }
};

// Text: one property by index, the value as a number word, a string or a text flow.
var TEXT = {
    setFontSize: [0, 'f'], setLineSpacing: [1, 'i'], setTextColor: [2, 'i'], setTextFieldWidth: [3, 'size'],
    setTextFieldHeight: [4, 'size'], setFontFamily: [7, 's'], setTextAlign: [8, 'align'], setVerticalAlign: [9, 'valign'],
    setText: [10, 's'], setBold: [11, 'flag'], setItalic: [12, 'flag'], setWordWrap: [13, 'flag'],
    setMaxChars: [15, 'i'], setType: [16, 'type'], setStrokeColor: [17, 'i'], setStroke: [18, 'f'],
    setScrollV: [19, 'i'], setMultiline: [21, 'flag'], setBorder: [22, 'flag'], setBorderColor: [23, 'i'],
    setBackground: [24, 'flag'], setBackgroundColor: [25, 'i'], setInputType: [26, 'input'],
};
var CHOICES = {
    align: {left: 0, right: 1, center: 2, justify: 3, contentJustify: 4},
    valign: {top: 0, bottom: 1, middle: 2, justify: 3, contentJustify: 4},
    type: {input: 1},
    input: {tel: 1, password: 2},
};
var TEXT_FLOW = 27;

function textWord(node, index, value, isFloat) {
    var word = +value, nodeId = id(node);
    var p = begin(4);
    if (p < 0)
        return;
    I[p] = OP.setTextProperty;
    I[p + 1] = nodeId;
    I[p + 2] = index;
    if (isFloat)
        F[p + 3] = word;
    else
        I[p + 3] = word;
}

function textString(node, index, value) {
    var text = value === null || value === undefined ? NO_STRING : String(value);
    var nodeId = id(node);
    var p = begin(3 + utf8.wordCount(text));
    if (p < 0)
        return;
    I[p] = OP.setTextProperty;
    I[p + 1] = nodeId;
    I[p + 2] = index;
    writeString(text, p + 3);
}

Object.keys(TEXT).forEach(function (name) {
    var index = TEXT[name][0], kind = TEXT[name][1];
    proto[name] = function (value) {
        if (kind === 's')
            textString(this, index, value);
        else if (kind === 'f')
            textWord(this, index, number(value, 0), true);
        else if (kind === 'size')
            textWord(this, index, typeof value === 'number' && value === value ? value : -1, true);
        else if (kind === 'flag')
            textWord(this, index, value ? 1 : 0, false);
        else if (kind === 'i')
            textWord(this, index, value, false);
        else
            textWord(this, index, typeof value === 'number' ? value : CHOICES[kind][value] || 0, false);
    };
});

// A text flow: [{text, style: {textColor, strokeColor, size, stroke, bold, italic, underline,
// fontFamily}}]; a missing or zero colour, size or stroke is sent as -1, a bold or italic that
// is not given as -1.
function styleWords(style) {
    var some = function (value) { return value ? +value : -1; };
    var choice = function (value) { return value === true ? 1 : value === false ? 0 : -1; };
    return [some(style.textColor), some(style.strokeColor), some(style.size), some(style.stroke),
            choice(style.bold), choice(style.italic), style.underline === true ? 1 : 0];
}

proto.setTextFlow = function (elements) {
    var list = elements || [];
    var texts = [], styles = [], families = [], words = 4;
    for (var i = 0; i < list.length; ++i) {
        var element = list[i] || {};
        texts.push(element.text === null || element.text === undefined ? NO_STRING : String(element.text));
        words += 1 + utf8.wordCount(texts[i]);
        var style = element.style;
        if (style && typeof style === 'object') {
            styles.push(styleWords(style));
            families.push(style.fontFamily ? String(style.fontFamily) : NO_STRING);
            words += 7 + utf8.wordCount(families[i]);
        } else {
            styles.push(null);
            families.push(null);
        }
    }
    var node = id(this);
    var p = begin(words);
    if (p < 0)
        return;
    I[p] = OP.setTextProperty;
    I[p + 1] = node;
    I[p + 2] = TEXT_FLOW;
    I[p + 3] = list.length;
    var at = p + 4;
    for (var e = 0; e < list.length; ++e) {
        var styled = styles[e];
        I[at++] = styled ? 1 : 0;
        if (styled) {
            I[at] = styled[0];
            I[at + 1] = styled[1];
            F[at + 2] = styled[2];
            F[at + 3] = styled[3];
            I[at + 4] = styled[4];
            I[at + 5] = styled[5];
            I[at + 6] = styled[6];
            at += 7;
            writeString(families[e], at);
            at += utf8.wordCount(families[e]);
        }
        writeString(texts[e], at);
        at += utf8.wordCount(texts[e]);
    }
};

// Bitmaps, quads and meshes.
var FILL_MODES = {scale: 0, repeat: 1, clip: 2};
proto.setBitmapFillMode = function (mode) {
    W.setBitmapFillMode(this, typeof mode === 'number' ? mode : FILL_MODES[mode] || 0);
};
proto.setTexture = function (bitmapData) {
    W.setTexture(this, bitmapData);
    var grid = this.$scale9Grid;
    if (grid)
        W.setScale9Grid(this, grid[0], grid[1], grid[2], grid[3]);
};
// Quads of 10 numbers each (source x, y, width, height, destination x, y, width, height,
// source texture width, height), back to back.
proto.setDataToBitmapNode = function (bitmapData, quads) {
    var list = quads || [];
    var n = Math.floor(lengthOf(list) / 10);
    var node = id(this), data = id(bitmapData);
    if (!fits(4 + 10 * n))
        return;
    var floats = floatsOf(list, 10 * n);
    var p = begin(4 + 10 * n);
    if (p < 0)
        return;
    I[p] = OP.setDataToBitmapNode;
    I[p + 1] = node;
    I[p + 2] = data;
    I[p + 3] = n;
    writeFloats(floats, 10 * n, p + 4);
};
// Vertex positions (x, y pairs), texture coordinates (u, v pairs) and triangle indices; an
// array left out is not sent.
proto.setDataToMesh = function (vertices, uvs, indices) {
    if (vertices)
        floatsCommand(OP.setMeshVertices, id(this), 0, vertices, false);
    if (uvs)
        floatsCommand(OP.setMeshUvs, id(this), 0, uvs, false);
    if (indices)
        floatsCommand(OP.setMeshIndices, id(this), 0, indices, false);
};

// Particles: the configuration as {slot index, value} pairs back to back, or as an object of
// values by slot index.
function configFloats(config) {
    if (!config || Array.isArray(config) || ArrayBuffer.isView(config))
        return config || [];
    var pairs = [];
    Object.keys(config).forEach(function (slot) {
        pairs.push(Number(slot), config[slot]);
    });
    return pairs;
}
proto.setParticleConfig = function (config) {
    floatsCommand(OP.setParticleConfig, id(this), 0, configFloats(config), false);
};
proto.setStartToParticle = function (config) {
    floatsCommand(OP.setStartToParticle, id(this), 0, configFloats(config), false);
};

// Filters. A blur is one native filter per direction, sent only for a direction that blurs.
var FILTER_TYPES = {colorTransform: 1, blur: 2, glow: 3, custom: 4};
var BLUR = 2, CUSTOM = 4;

function filterType(filter) {
    return typeof filter.type === 'number' ? filter.type : FILTER_TYPES[filter.type] || 0;
}

// A uniform's values: a number, an array, or a vector object with only the members it has.
function uniformValues(value) {
    if (typeof value === 'number')
        return [value];
    if (value && typeof value.length === 'number')
        return Array.prototype.slice.call(value);
    var values = [];
    ['x', 'y', 'z', 'w'].forEach(function (member) {
        if (value && value[member] !== undefined)
            values.push(value[member]);
    });
    return values;
}

// The passes' uniforms: a blur's direction becomes the uniform `blur` of its pass.
function passUniforms(filter, pass) {
    if (filterType(filter) !== BLUR)
        return filter.uniforms || {};
    var blurX = number(filter.blurX, 0), blurY = number(filter.blurY, 0);
    return {blur: pass === 0 ? [blurX, 0] : [0, blurY]};
}

function uniformNames(uniforms) {
    return Object.keys(uniforms).map(function (name) { return name + ' '; }).join('');
}

function passesOf(filter) {
    if (!filter.$nrPasses) {
        var type = filterType(filter);
        var passes = [new native.NativeFilter()];
        if (type === BLUR)
            passes.push(new native.NativeFilter());
        // The built-in filters' uniform names travel once, outside the buffer.
        if (type !== CUSTOM)
            passes.forEach(function (pass, index) {
                pass.setFilterData(NO_STRING, NO_STRING, uniformNames(passUniforms(filter, index)));
            });
        Object.defineProperty(filter, '$nrPasses', {value: passes});
    }
    return filter.$nrPasses;
}

// Commands 174 and 175 go together: the uniform block is computed before either is written.
function sendFilter(pass, type, vertex, fragment, names, uniforms) {
    var block = [];
    Object.keys(uniforms).forEach(function (name) {
        var values = uniformValues(uniforms[name]);
        block.push(values.length);
        values.forEach(function (value) { block.push(+value); });
    });
    var words = 3 + utf8.wordCount(vertex) + utf8.wordCount(fragment) + utf8.wordCount(names);
    var filterId = id(pass);
    var p = begin(words);
    if (p < 0)
        return;
    I[p] = OP.setDataToFilter;
    I[p + 1] = filterId;
    I[p + 2] = type;
    var at = p + 3;
    [vertex, fragment, names].forEach(function (text) {
        writeString(text, at);
        at += utf8.wordCount(text);
    });
    floatsCommand(OP.setFilterUniformData, id(pass), 0, block, false);
}

// A custom filter's uniforms, once sent, send themselves again on every assignment: a whole
// uniform, or one element of an array uniform.
function watchUniforms(filter, pass) {
    var uniforms = filter.uniforms || {};
    Object.keys(uniforms).forEach(function (name, index) {
        var value = uniforms[name];
        var send = function () {
            floatsCommand(OP.setFilterUniform, id(pass), index, uniformValues(value), true);
        };
        var watchElements = function () {
            if (!Array.isArray(value))
                return;
            var elements = value.slice();
            elements.forEach(function (element, at) {
                Object.defineProperty(value, at, {
                    get: function () { return elements[at]; },
                    set: function (v) { elements[at] = v; send(); },
                    enumerable: true, configurable: true,
                });
            });
        };
        watchElements();
        Object.defineProperty(uniforms, name, {
            get: function () { return value; },
            set: function (v) { value = v; watchElements(); send(); },
            enumerable: true, configurable: true,
        });
    });
}

function setDataToFilter(filter) {
    var type = filterType(filter);
    var passes = passesOf(filter);
    if (type === CUSTOM) {
        if (filter.$nrSent)
            return;
        var uniforms = filter.uniforms || {};
        sendFilter(passes[0], type, String(filter.vertexSrc || NO_STRING), String(filter.fragmentSrc || NO_STRING),
                   uniformNames(uniforms), uniforms);
        // Marked once sent: a filter whose data could not be sent is sent again when next used.
        markSent(filter);
        watchUniforms(filter, passes[0]);
        return;
    }
    passes.forEach(function (pass, index) {
        sendFilter(pass, type, NO_STRING, NO_STRING, NO_STRING, passUniforms(filter, index));
    });
    markSent(filter);
}

function markSent(filter) {
    if (!filter.$nrSent)
        Object.defineProperty(filter, '$nrSent', {value: true});
}

// The padding (top, bottom, left, right) of every pass of the filter.
function setFilterPadding(filter, top, bottom, left, right) {
    ensureBuffer();
    passesOf(filter).forEach(function (pass) {
        W.setFilterPadding(pass, top, bottom, left, right);
    });
}

// The node's filters in order; a filter not sent yet is sent first.
proto.setFilters = function (filters) {
    var ids = [];
    (filters || []).forEach(function (filter) {
        if (!filter)
            return;
        var passes = passesOf(filter);
        if (!filter.$nrSent)
            setDataToFilter(filter);
        if (filterType(filter) !== BLUR) {
            ids.push(id(passes[0]));
            return;
        }
        if (number(filter.blurX, 0) !== 0)
            ids.push(id(passes[0]));
        if (number(filter.blurY, 0) !== 0)
            ids.push(id(passes[1]));
    });
    var node = id(this);
    var p = begin(3 + ids.length);
    if (p < 0)
        return;
    I[p] = OP.setFilters;
    I[p + 1] = node;
    I[p + 2] = ids.length;
    for (var i = 0; i < ids.length; ++i)
        I[p + 3 + i] = ids[i];
};

// Bitmap data: its source is an image (kind 0), a render surface (kind 1), a custom image
// (kind 2) or none (-1); the value may be the image or surface itself.
function sourceValue(value) {
    if (value && typeof value === 'object')
        return (value.$nrRenderTextureId !== undefined ? value.$nrRenderTextureId : value.$nrImageId) | 0;
    return value | 0;
}

function setSourceToNativeBitmapData(bitmapData, kind, value) {
    var k = kind | 0;
    var data = id(bitmapData), source = k >= 0 ? sourceValue(value) : 0;
    var p = begin(k < 0 ? 3 : 4);
    if (p < 0)
        return;
    I[p] = OP.setSourceToNativeBitmapData;
    I[p + 1] = data;
    I[p + 2] = k;
    if (k >= 0)
        I[p + 3] = source;
}

NativeDisplayObject.setSourceToNativeBitmapData = setSourceToNativeBitmapData;
// The object lets go of its id as the command is written: once the native side frees it, the
// id goes to a new bitmap data, which a second dispose of this object must not release.
NativeDisplayObject.disposeNativeBitmapData = function (bitmapData) {
    ensureBuffer();
    var data = id(bitmapData);
    if (data === 0)
        return;
    W.disposeNativeBitmapData(data);
    if (bitmapData && typeof bitmapData === 'object')
        bitmapData.$id = 0;
};
NativeDisplayObject.setDataToFilter = setDataToFilter;
NativeDisplayObject.setFilterPadding = setFilterPadding;
NativeDisplayObject.flush = flush;

exports.NativeDisplayObject = NativeDisplayObject;
exports.prepare = ensureBuffer;
exports.flush = flush;
