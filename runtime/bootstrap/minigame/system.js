'use strict';
// The system, lifecycle, input and window functions of the API.
var native = require('shared/native');
var timers = require('shared/timerFunctions');
var callbacks = require('./callbacks');
var protocol = require('./protocol');
var hooks = require('./hooks');

var events = protocol.globalEvents;

// on<Name> and off<Name> for a global event.
function listenerPair(api, name, event) {
    api['on' + name] = function (listener) { events.on(event, listener); };
    api['off' + name] = function (listener) { events.off(event, listener); };
}

function systemInfo() {
    var info = {};
    try {
        info = JSON.parse(native.getSystemInfo()) || {};
    } catch (error) {
        info = {};
    }
    var width = native.getWindowInnerWidth(), height = native.getWindowInnerHeight();
    var ratio = native.getDevicePixelRatio();
    return {
        brand: info.brand, model: info.model, language: info.language, system: info.system, platform: info.platform,
        pixelRatio: ratio, devicePixelRatio: ratio,
        screenWidth: width, screenHeight: height, windowWidth: width, windowHeight: height,
        statusBarHeight: 0, version: '7.0.0', SDKVersion: '2.6.2', benchmarkLevel: 100, battery: 100, wifiSignal: 0
    };
}

function localDate() {
    var now = new Date();
    return now.getFullYear() + '-' + (now.getMonth() + 1) + '-' + (now.getDate()) + ' '
        + (now.getHours()) + ':' + (now.getMinutes()) + ':' + (now.getSeconds());
}

function logManager() {
    var manager = {};
    ['info', 'debug', 'log', 'warn'].forEach(function (name) {
        manager[name] = function () {
            if (arguments.length === 0)
                return;
            var parts = [localDate(), '[' + name + ']'];
            Array.prototype.forEach.call(arguments, function (value) {
                parts.push(typeof value === 'number' || typeof value === 'string' ? value : JSON.stringify(value));
            });
            console[name](parts.join(' '));
        };
    });
    return manager;
}

function install(api) {
    api.getSystemInfoSync = systemInfo;
    api.getSystemInfo = function (options) {
        var info = systemInfo();
        info.errMsg = 'getSystemInfo:ok';
        callbacks.success(options, info);
    };
    listenerPair(api, 'Show', 'show');
    listenerPair(api, 'Hide', 'hide');
    api.getLaunchOptionsSync = hooks.launchOptions;
    api.exitMiniProgram = function (options) {
        timers.setTimeout(function () {
            callbacks.success(options, 'exitMiniProgram');
            timers.setTimeout(function () {
                native.sendInfoToPlugin(JSON.stringify({functionName: 'exitRuntime', value: ''}));
            }, 0);
        }, 0);
    };
    listenerPair(api, 'AudioInterruptionBegin', 'AudioInterruptionBegin');
    listenerPair(api, 'AudioInterruptionEnd', 'AudioInterruptionEnd');
    api.onError = hooks.onError;
    api.offError = hooks.offError;
    listenerPair(api, 'TouchStart', 'touchStart');
    listenerPair(api, 'TouchMove', 'touchMove');
    listenerPair(api, 'TouchEnd', 'touchEnd');
    listenerPair(api, 'TouchCancel', 'touchCancel');
    api.triggerGC = function () { native.gc(); };
    api.getPerformance = function () {
        return {now: function () { return native.performanceNow(); }};
    };
    api.getLogManager = logManager;
    api.setEnableDebug = function () { native.enableConsole(true); };
    listenerPair(api, 'WindowResize', 'windowResize');
    api.setMenuStyle = function (options) { protocol.request('SetMenuStyle@', options); };
    api.getMenuButtonBoundingClientRect = function () {
        var info = systemInfo();
        var width = info.screenWidth / 5, height = width / 2.5;
        var top = height / 2, right = height / 2;
        return {width: width, height: height, top: top, right: right,
                bottom: info.screenHeight - top - height, left: info.screenWidth - right - width};
    };
    api.setPreferredFramesPerSecond = function (fps) { native.setFrameRate(fps); };
}

exports.install = install;
exports.listenerPair = listenerPair;
