'use strict';
// The native display-list renderer's hooks on tolvan_native (only with the global
// `nativeRender`): start-up, the per-tick update and render surfaces. The display-list
// writer itself fills the buffer handed out here.
var native = require('shared/native');
var global = require('shared/global');

var DISPLAY_LIST_WORDS = 800000;
var moduleCallbacks = [];
var started = false;
var buffer = {words: null, count: 0};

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
        buffer.words = new Uint32Array(DISPLAY_LIST_WORDS);
        buffer.count = 0;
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
    native.updateNativeRender = function () {
        if (!buffer.words || buffer.count === 0)
            return;
        native.nrUpdate(buffer.words.subarray(0, buffer.count));
        buffer.count = 0;
    };
    native.activateBuffer = function (renderBuffer) {
        if (renderBuffer && renderBuffer.$nrRenderTextureId)
            native.nrActiveBuffer(renderBuffer.$nrRenderTextureId, 0, 0);
        else
            native.nrActiveBuffer(0, renderBuffer ? renderBuffer.width | 0 : 0, renderBuffer ? renderBuffer.height | 0 : 0);
    };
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
exports.buffer = buffer;
