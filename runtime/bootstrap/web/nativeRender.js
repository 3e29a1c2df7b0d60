'use strict';
// The native display-list renderer's hooks on tolvan_native (only with the global
// `nativeRender`): start-up, the per-tick update and render surfaces. The display-list
// writer (web/nativeDisplayObject) fills the buffer that the update hands over.
var native = require('shared/native');
var global = require('shared/global');
var writer = require('web/nativeDisplayObject');

var moduleCallbacks = [];
var started = false;
// The native calls that read or draw the display list: the commands written so far are
// applied first, so none of them sees a tree older than the script's.
var READERS = ['nrRender', 'nrRenderDisplayObject', 'nrRenderDisplayObject2', 'nrLocalToGlobal', 'nrGlobalToLocal',
    'nrActiveBuffer', 'nrGetTextFieldWidth', 'nrGetTextFieldHeight', 'nrGetTextWidth', 'nrGetTextHeight'];

function install() {
    native.forHitTest = false;
    native.nrABIVersion = 5;
    native.nrMinTolvanVersion = '5.2.14';
    native.nrParticleABIVersion = 1;
    native.addModuleCallback = function (callback, self) {
        moduleCallbacks.push({callback: callback, self: self});
    };
    native.initNativeRender = function () {
        if (started)
            return;
        started = true;
        native.nrInit();
        writer.prepare();
        var tolvan = global.tolvan;
        var lastTime = tolvan && typeof tolvan.getTimer === 'function' ? tolvan.getTimer() : 0;
        var queued = moduleCallbacks;
        moduleCallbacks = [];
        queued.forEach(function (entry) {
            entry.callback.call(entry.self);
        });
        if (tolvan && typeof tolvan.startTick === 'function') {
            tolvan.startTick(function (time) {
                native.nrUpdateCallbackList(time - lastTime);
                lastTime = time;
                return false;
            }, null);
        }
    };
    native.updateNativeRender = writer.flush;
    takeIdsAtCreation();
    READERS.forEach(function (name) {
        var read = native[name];
        if (typeof read === 'function')
            native[name] = function () {
                writer.flush();
                return read.apply(native, arguments);
            };
    });
    // A render surface is sized as it is activated, so it goes with its own size: without one
    // the renderer would shrink it to a few pixels.
    native.activateBuffer = function (renderBuffer) {
        var width = renderBuffer ? renderBuffer.width | 0 : 0, height = renderBuffer ? renderBuffer.height | 0 : 0;
        native.nrActiveBuffer(renderBuffer && renderBuffer.$nrRenderTextureId ? renderBuffer.$nrRenderTextureId : 0,
                              width, height);
    };
}

// Bitmap data carry their id as `$id` from the start, as nodes do: the engine reads it before
// any command names the object.
function takeIdsAtCreation() {
    var NativeClass = native.NativeBitmapData;
    if (!NativeClass)
        return;
    var NativeBitmapData = function NativeBitmapData() {
        var data = new NativeClass();
        data.$id = data.nativeId | 0;
        return data;
    };
    NativeBitmapData.prototype = NativeClass.prototype;
    native.NativeBitmapData = NativeBitmapData;
}

function NativeRenderSurface(webRenderBuffer, width, height, isRoot) {
    this.width = width || 1;
    this.height = height || 1;
    this.$nrRenderTextureId = isRoot ? 0 : new native.NativeRenderBuffer().nativeId;
}

NativeRenderSurface.prototype.resize = function (width, height) {
    this.width = width;
    this.height = height;
};

exports.install = install;
exports.NativeRenderSurface = NativeRenderSurface;
exports.NativeDisplayObject = writer.NativeDisplayObject;
