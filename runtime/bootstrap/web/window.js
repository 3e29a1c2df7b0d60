'use strict';
// The global object as a browser window: sizes, navigator, screen, the window's own events,
// alert, performance, Base64, archives, the external interface and the hooks that native code
// calls on tolvan_native.
var native = require('shared/native');
var global = require('shared/global');
var events = require('web/events');
var locationModule = require('web/location');
var external = require('web/external');
var downloading = require('web/download');

var VENDOR = 'Tolvan';

function systemInfo(read) {
    return function () {
        return JSON.parse(read());
    };
}

function installProperties() {
    var width = native.getWindowInnerWidth();
    var height = native.getWindowInnerHeight();
    global.innerWidth = width;
    global.innerHeight = height;
    global.pageXOffset = 0;
    global.pageYOffset = 0;
    global.clientLeft = 0;
    global.clientTop = 0;
    global.screen = {availWidth: width, availHeight: height};
    global.devicePixelRatio = native.getDevicePixelRatio();
    global.ontouchstart = null;
    global.history = {};

    var userAgent = String(native.getUserAgent());
    var slash = userAgent.indexOf('/');
    global.navigator = {
        vendor: VENDOR,
        language: 'zh-CN',
        userAgent: userAgent,
        platform: native.getPlatform(),
        appVersion: slash >= 0 ? userAgent.slice(slash + 1) : userAgent
    };
    global.URL = {
        createObjectURL: function (object) { return object; },
        revokeObjectURL: function () {}
    };
    var getSystemInfo = systemInfo(native.getSystemInfo.bind(native));
    global.getSystemInfo = getSystemInfo;
    native.getSystemInfo = getSystemInfo;

    var emitter = events.makeEmitterMethods(global);
    global.addEventListener = emitter.addEventListener;
    global.removeEventListener = emitter.removeEventListener;
    global.dispatchEvent = emitter.dispatchEvent;

    global.alert = function (text) {
        console.log('alert ' + text);
        native.alert(String(text));
    };
    global.scrollTo = function () {};
    global.focus = function () {};
    global.performance = {
        now: function () { return native.performanceNow(); }
    };
    global.btoa = function (text) { return native.btoa_atob(String(text), true); };
    global.atob = function (text) { return native.btoa_atob(String(text), false); };
    global.nativeLoadArchive = nativeLoadArchive;
    global.closeLoadingView = function () {
        var tolvan = global.tolvan;
        if (tolvan && tolvan.ExternalInterface)
            tolvan.ExternalInterface.call('@tolvanCustomGameStarted', '1');
    };
    global.ExternalInterface = external.ExternalInterface;
}

function nativeLoadArchive(url, callback) {
    downloading.download(url, function (path) {
        if (native.loadArchive(path))
            callback.success();
        else
            callback.error();
    }, function () {
        callback.error();
    });
}

function installHooks() {
    native.resize = function (width, height) {
        global.innerWidth = width;
        global.innerHeight = height;
        global.dispatchEvent({type: 'resize'});
    };
    native.onError = function (exception) {
        if (typeof global.onerror !== 'function')
            return;
        var error = exception || {};
        global.onerror(error.message, error.sourceURL, error.line, error.column, exception);
    };
    native.invokeCallback = external.invokeCallback;
    native.onPause = function () {
        global.dispatchEvent({type: 'blur'});
    };
    native.onResume = function () {
        global.dispatchEvent({type: 'focus'});
    };
    native.initJSLocation = function (url) {
        locationModule.initialise(url);
        delete native.initJSLocation;
    };
}

exports.installProperties = installProperties;
exports.installHooks = installHooks;
