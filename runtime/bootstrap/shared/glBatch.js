'use strict';
// The batched GL path (tolvan_native.nativeGLBatch): the layer's one GLBatch, which registers
// contexts under target ids, and the writer that stands in for the WebGL and 2D context
// methods. Each call becomes 32-bit words in one command buffer, which goes to native code in a
// single call at the end of the animation frame, when the next command does not fit, and before
// every call that must see the queued commands' effects. The opcodes and the writers of plain
// commands are generated from the list the native reader is generated from (shared/glBatchCommands).
var native = require('shared/native');
var commands = require('shared/glBatchCommands');
var utf8 = require('shared/utf8');

var WORDS = 80000;
var SELECT = commands.op.control.selectTarget;
var WEBGL = commands.op.webgl;
var CANVAS = commands.op.canvas;
// Batch objects are made in groups, so that a create in the stream costs no native call.
var OBJECT_GROUP = 50;

var batch = null;
var U = null, F = null, B = null, buffer = null;
var count = 0;
// The context the stream selected last in this batch; forgotten at every flush.
var current = null;
var fresh = [];

function instance() {
    if (!batch)
        batch = new native.GLBatch();
    return batch;
}

// The target id under which the batch stream names `context`.
function targetId(context, isWebGL) {
    return instance().getContextBatchId(context, isWebGL);
}

function flush() {
    if (count > 0) {
        var words = count;
        count = 0;
        instance().nativeFlushCmd(buffer, words);
    }
    current = null;
}

// Selects `context` when the stream names another one, so that a flush between the two never
// leaves the command without its target; answers where the command's `words` words go.
function begin(context, words) {
    if (context !== current) {
        if (count + words + 2 > WORDS)
            flush();
        U[count] = SELECT;
        U[count + 1] = context.nid;
        count += 2;
        current = context;
    } else if (count + words > WORDS) {
        flush();
        U[0] = SELECT;
        U[1] = context.nid;
        count = 2;
        current = context;
    }
    var position = count;
    count += words;
    return position;
}

// Flushes with `context` selected: the direct queries run on the selected context.
function flushFor(context) {
    begin(context, 0);
    flush();
}

function id(object) {
    return object ? object.nid >>> 0 : 0;
}

// A batch object for a create command, or null when none could be made.
function freshObject() {
    if (fresh.length === 0) {
        var made = instance().nativeCreateBatchObj(OBJECT_GROUP) || [];
        for (var i = made.length - 2; i >= 0; i -= 2) {
            made[i].nid = made[i + 1];
            fresh.push(made[i]);
        }
    }
    return fresh.length > 0 ? fresh.pop() : null;
}

// Writes `text` as a string command's tail from word `position`; the string takes
// `wordCount` words, the last ones padded after its NUL.
function writeString(text, position) {
    var end = utf8.write(text, B, position * 4);
    B[end] = 0;
}

// The native context behind a script context: the writer's contexts wrap it, so that the hot
// calls are plain script methods rather than lookups on the native object.
function nativeOf(context) {
    return context.$native || context;
}

// The call of `name` on the native context after the queued commands ran.
function direct(original, name) {
    return function () {
        flushFor(this);
        return original[name].apply(nativeOf(this), arguments);
    };
}

// A string command: `fixed` words (opcode first) then the text; a text longer than a whole
// buffer goes to the native method directly.
function stringCommand(context, op, fixed, text, original, name, args) {
    var value = String(text);
    var words = utf8.wordCount(value);
    if (fixed + words + 2 > WORDS) {
        flushFor(context);
        return original[name].apply(nativeOf(context), args);
    }
    var p = begin(context, fixed + words);
    U[p] = op;
    writeString(value, p + fixed);
    return p;
}

// A vector command: the writer carries exactly one vector; any other length goes directly.
function vectorWriter(original, name, op, size, isFloat, hasTranspose) {
    return function (first, a, b) {
        var values = hasTranspose ? b : a;
        if (!values || values.length !== size) {
            flushFor(this);
            return original[name].apply(nativeOf(this), arguments);
        }
        var start = hasTranspose ? 3 : 2;
        var p = begin(this, start + size);
        U[p] = op;
        U[p + 1] = first;
        if (hasTranspose)
            U[p + 2] = a ? 1 : 0;
        var target = isFloat ? F : U;
        for (var i = 0; i < size; ++i)
            target[p + start + i] = values[i];
        return undefined;
    };
}

function createWriter(op) {
    return function (type) {
        var object = freshObject();
        if (!object)
            return null;
        var p = begin(this, op === WEBGL.createShader ? 3 : 2);
        U[p] = op;
        U[p + 1] = object.nid;
        if (op === WEBGL.createShader)
            U[p + 2] = type;
        return object;
    };
}

// The methods that must see the queued commands, or move bulk data: the queued commands run
// first, then the native method.
var WEBGL_DIRECT = ['bufferData', 'bufferSubData', 'checkFramebufferStatus', 'compressedTexImage2D',
    'compressedTexSubImage2D', 'finish', 'flush', 'readPixels', 'toDataURL', 'toTempFilePathSync', 'getError',
    'getExtension', 'getSupportedExtensions', 'getContextAttributes', 'getBufferParameter',
    'getRenderbufferParameter', 'getTexParameter', 'getVertexAttrib', 'getVertexAttribOffset',
    'getShaderPrecisionFormat', 'getFramebufferAttachmentParameter', 'isEnabled', 'isContextLost',
    'copyTexSubImage2DToCurrentTexture'];
// The queries that name batch objects: GLBatch answers them on the selected context
// (getParameter answers a bound buffer, program, texture... as the batch object the script has).
var WEBGL_QUERIES = ['getParameter', 'getActiveAttrib', 'getActiveUniform', 'getAttachedShaders', 'getAttribLocation',
    'getProgramInfoLog', 'getProgramParameter', 'getShaderInfoLog', 'getShaderParameter', 'getShaderSource',
    'getUniform', 'getUniformLocation', 'isBuffer', 'isFramebuffer', 'isProgram', 'isRenderbuffer', 'isShader',
    'isTexture', 'shaderSource'];
var CANVAS_DIRECT = ['nativeGetTextWidth', 'nativeGetImageData', 'nativePutImageData', 'toDataURL',
    'toTempFilePathSync'];

function assign(proto, methods) {
    Object.keys(methods).forEach(function (name) {
        proto[name] = methods[name];
    });
}

function ensureBuffer() {
    if (buffer)
        return;
    buffer = new ArrayBuffer(WORDS * 4);
    U = new Uint32Array(buffer);
    F = new Float32Array(buffer);
    B = new Uint8Array(buffer);
}

// The image id of a texture source that is an image, 0 for none.
function imageId(source) {
    var image = source && source.nativeImage;
    return image ? image.imageId >>> 0 : 0;
}

// What nativeDrawImage names its image by, per native image or 2D context: the command and
// the id, which never change for one. Kept here because looking a property up on a native
// object takes the script engine's slow path, thousands of times a frame.
var drawSources = new WeakMap();
var NO_IMAGE = {op: CANVAS.nativeDrawImage, id: 0};

function drawSource(image) {
    var source = drawSources.get(image);
    if (source === undefined) {
        source = {op: CANVAS.nativeDrawImage, id: image.imageId >>> 0};
        drawSources.set(image, source);
    }
    return source;
}

// The writers' prototypes, over the native prototypes (whose methods, constants and glue they
// inherit); set when the layer installs them.
var writers = {webgl: null, canvas: null};

function installWebGL(original) {
    ensureBuffer();
    var proto = writers.webgl = Object.create(original);
    assign(proto, commands.webgl(U, F, begin, id));
    WEBGL_DIRECT.forEach(function (name) {
        if (original[name])
            proto[name] = direct(original, name);
    });
    WEBGL_QUERIES.forEach(function (name) {
        proto[name] = function () {
            flushFor(this);
            var glBatch = instance();
            return glBatch[name].apply(glBatch, arguments);
        };
    });
    ['Buffer', 'Framebuffer', 'Program', 'Renderbuffer', 'Shader', 'Texture'].forEach(function (kind) {
        proto['create' + kind] = createWriter(WEBGL['create' + kind]);
    });
    [1, 2, 3, 4].forEach(function (size) {
        ['f', 'i'].forEach(function (type) {
            var name = 'uniform' + size + type + 'v';
            proto[name] = vectorWriter(original, name, WEBGL[name], size, type === 'f', false);
        });
        var attrib = 'vertexAttrib' + size + 'fv';
        proto[attrib] = vectorWriter(original, attrib, WEBGL[attrib], size, true, false);
    });
    [2, 3, 4].forEach(function (size) {
        var name = 'uniformMatrix' + size + 'fv';
        proto[name] = vectorWriter(original, name, WEBGL[name], size * size, true, true);
    });
    proto.bindAttribLocation = function (program, index, name) {
        var p = stringCommand(this, WEBGL.bindAttribLocation, 3, name, original, 'bindAttribLocation', arguments);
        if (typeof p === 'number') {
            U[p + 1] = id(program);
            U[p + 2] = index;
        }
    };
    // Canvases copy themselves into the texture bound on this context (the copy names it by its
    // target id); images go by id; arrays directly.
    proto.texImage2D = function (target, level, internalFormat, format, type, source) {
        if (arguments.length === 6) {
            if (source && typeof source.copyTexImage2DToCurrentTexture === 'function') {
                if (source.copyTexImage2DToCurrentTexture(target, level, type, this) !== false)
                    return undefined;
                source = null;
            }
            var p = begin(this, 7);
            U[p] = WEBGL.texImage2DImage;
            U[p + 1] = target;
            U[p + 2] = level;
            U[p + 3] = internalFormat;
            U[p + 4] = format;
            U[p + 5] = type;
            U[p + 6] = imageId(source);
            return undefined;
        }
        if (arguments.length === 9) {
            flushFor(this);
            return original.texImage2D.apply(nativeOf(this), arguments);
        }
        console.error('texImage2D numargs = ' + arguments.length);
        return undefined;
    };
    proto.texSubImage2D = function (target, level, xoffset, yoffset, format, type, source) {
        if (arguments.length === 7) {
            if (source && typeof source.copyTexSubImage2DToCurrentTexture === 'function') {
                if (source.copyTexSubImage2DToCurrentTexture(target, level, xoffset, yoffset, this) !== false)
                    return undefined;
                source = null;
            }
            var p = begin(this, 8);
            U[p] = WEBGL.texSubImage2DImage;
            U[p + 1] = target;
            U[p + 2] = level;
            U[p + 3] = xoffset;
            U[p + 4] = yoffset;
            U[p + 5] = format;
            U[p + 6] = type;
            U[p + 7] = imageId(source);
            return undefined;
        }
        if (arguments.length === 9) {
            flushFor(this);
            return original.texSubImage2D.apply(nativeOf(this), arguments);
        }
        console.error('texSubImage2D numargs = ' + arguments.length);
        return undefined;
    };
}

// The native prototype's properties (its methods and the glue's accessors: fillStyle, font,
// drawImage...) copied onto the writer's, which then puts its own over them: a property found
// on a native prototype can't be cached by the script engine, so each use would take its slow
// path.
function copyProperties(from, to) {
    Object.getOwnPropertyNames(from).forEach(function (name) {
        var descriptor = Object.getOwnPropertyDescriptor(from, name);
        if (!descriptor || name === 'constructor')
            return;
        // The writer replaces some of them.
        descriptor.configurable = true;
        if ('value' in descriptor)
            descriptor.writable = true;
        Object.defineProperty(to, name, descriptor);
    });
}

function installCanvas(original) {
    ensureBuffer();
    var proto = writers.canvas = Object.create(original);
    copyProperties(original, proto);
    assign(proto, commands.canvas(U, F, begin, id));
    CANVAS_DIRECT.forEach(function (name) {
        if (original[name])
            proto[name] = direct(original, name);
    });
    ['nativeSetFontPath', 'nativeSetTextBaseline', 'nativeSetTextAlign'].forEach(function (name) {
        proto[name] = function (text) {
            stringCommand(this, CANVAS[name], 1, text, original, name, arguments);
        };
    });
    ['fillText', 'strokeText'].forEach(function (name) {
        proto[name] = function (text, x, y) {
            var p = stringCommand(this, CANVAS[name], 3, text, original, name, arguments);
            if (typeof p === 'number') {
                F[p + 1] = x;
                F[p + 2] = y;
            }
        };
    });
    // Gradients never travel in the stream.
    var setFillStyle = proto.nativeSetFillStyle;
    proto.nativeSetFillStyle = function (value) {
        if (arguments.length === 1)
            return setFillStyle.call(this, value);
        flushFor(this);
        return original.nativeSetFillStyle.apply(nativeOf(this), arguments);
    };
    // The image by id, or another 2D canvas by its target id, and the n - 1 numbers: n = 3, 5
    // or 9.
    proto.nativeDrawImage = function (image) {
        var n = arguments.length;
        if (n < 1)
            return;
        var source = image ? drawSource(image) : NO_IMAGE;
        var p = begin(this, n + 2);
        U[p] = source.op;
        U[p + 1] = n;
        U[p + 2] = source.id;
        for (var i = 1; i < n; ++i)
            F[p + 2 + i] = arguments[i];
    };
}

// The script's context for a new native context: registered under its target id and, once the
// writer is installed, wrapped in the writer.
function wrap(context, isWebGL) {
    var writer = isWebGL ? writers.webgl : writers.canvas;
    var wrapped = context;
    if (writer) {
        wrapped = Object.create(writer);
        Object.defineProperty(wrapped, '$native', {value: context});
    }
    wrapped.nid = targetId(context, isWebGL);
    // A 2D canvas drawn into another goes by its target id (drawImage is handed its native context).
    if (!isWebGL)
        drawSources.set(context, {op: CANVAS.nativeDrawCanvas, id: wrapped.nid});
    return wrapped;
}

exports.instance = instance;
exports.targetId = targetId;
exports.wrap = wrap;
exports.flush = flush;
exports.installWebGL = installWebGL;
exports.installCanvas = installCanvas;
