'use strict';
// Device functions over tolvan_native: battery, clipboard, network, screen, vibration and
// sensors. Where the machine has no such device the native side logs it and the function
// still answers.
var native = require('shared/native');
var callbacks = require('./callbacks');
var protocol = require('./protocol');
var listenerPair = require('./system').listenerPair;

var SENSOR_INTERVALS = {game: 1, ui: 2};
var listensToNetwork = false;

function intervalOf(options) {
    var code = options ? SENSOR_INTERVALS[options.interval] : undefined;
    return code === undefined ? 3 : code;
}

// The battery as {isCharging, level}, or null where there is none. The native side answers
// before it returns when not asked to answer later.
function batteryInfo(options, later) {
    var info = null;
    native.getBatteryInfo({
        onSuccess: function (text) {
            try {
                var value = JSON.parse(text);
                info = {isCharging: !!value.isCharging, level: value.level};
            } catch (error) {
                info = null;
            }
            if (later)
                answerBattery(options, info);
        },
        onError: function () {
            if (later)
                answerBattery(options, null);
        }
    }, later);
    return info;
}

function answerBattery(options, info) {
    if (info)
        callbacks.success(options, info, 'getBatteryInfo');
    else
        callbacks.fail(options, 'getBatteryInfoSync');
}

function sensor(api, name, start, type, interval) {
    api[name] = function (options) {
        if (start)
            native.startSensor(type, interval === undefined ? intervalOf(options) : interval);
        else if (type !== undefined)
            native.stopSensor(type);
        callbacks.success(options, {}, name);
    };
}

function install(api) {
    api.getBatteryInfo = function (options) { batteryInfo(options, true); };
    api.getBatteryInfoSync = function () {
        var info = batteryInfo(null, false);
        if (!info)
            return null;
        info.errMsg = 'getBatteryInfoSync:ok';
        return info;
    };
    api.setClipboardData = function (options) {
        var data = options && options.data !== undefined ? String(options.data) : '';
        if (native.setClipboardData(data))
            callbacks.success(options, {}, 'setClipboardData');
        else
            callbacks.fail(options, {}, 'setClipboardData');
    };
    api.getClipboardData = function (options) {
        callbacks.success(options, {data: native.getClipboardData(), errMsg: 'getClipboardData:ok'});
    };
    api.onNetworkStatusChange = function (listener) {
        protocol.globalEvents.on('networkChange', listener);
        if (listensToNetwork)
            return;
        listensToNetwork = true;
        native.onNetworkStatusChange(function (status) {
            protocol.globalEvents.emit('networkChange', {isConnected: status !== 'NotReachable', networkType: status});
        });
    };
    api.getNetworkType = function (options) {
        callbacks.success(options, {networkType: native.getNetworkType(), errMsg: 'getNetworkType:ok'});
    };
    api.setKeepScreenOn = function (options) {
        native.setKeepScreenOn(!!(options && options.keepScreenOn));
        callbacks.success(options, {}, 'setKeepScreenOn');
    };
    api.setScreenBrightness = function (options) {
        native.setScreenBrightness(options && options.value !== undefined ? options.value : 0);
        callbacks.success(options, {}, 'setScreenBrightness');
    };
    api.getScreenBrightness = function (options) {
        callbacks.success(options, {value: native.getScreenBrightness(), errMsg: 'getScreenBrightness:ok'});
    };
    api.vibrateShort = function (options) {
        native.vibrate(15);
        callbacks.success(options, {}, 'vibrateShort');
    };
    api.vibrateLong = function (options) {
        native.vibrate(400);
        callbacks.success(options, {}, 'vibrateLong');
    };
    sensor(api, 'startAccelerometer', true, 1);
    sensor(api, 'stopAccelerometer', false, 1);
    sensor(api, 'startDeviceMotionListening', true, 3);
    sensor(api, 'stopDeviceMotionListening', false, 3);
    sensor(api, 'startGyroscope', true, 4);
    sensor(api, 'stopGyroscope', false, 4);
    sensor(api, 'startCompass', true, 2, 3);
    sensor(api, 'stopCompass', false);
    listenerPair(api, 'AccelerometerChange', 'AccelerometerChange');
    listenerPair(api, 'DeviceMotionChange', 'DeviceMotionChange');
    listenerPair(api, 'GyroscopeChange', 'GyroscopeChange');
    listenerPair(api, 'CompassChange', 'CompassChange');
    var onCompassChange = api.onCompassChange;
    api.onCompassChange = function (listener) {
        native.startSensor(2, 3);
        onCompassChange(listener);
    };
}

exports.install = install;
