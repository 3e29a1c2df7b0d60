'use strict';
// Inner audio contexts over the native NativeAudio: its callbacks become the context's
// events, each in a later timer pass; sources load through the file system, extracted to
// disk, and only the newest source reaches the native player.
var native = require('shared/native');
var timers = require('shared/timerFunctions');
var Emitter = require('./emitter').Emitter;

// native callback: event, and the on/off name of its listeners
var EVENTS = {
    onCanplay: ['canplay', 'Canplay'], onPlay: ['play', 'Play'], onPause: ['pause', 'Pause'], onStop: ['stop', 'Stop'],
    onEnd: ['end', 'Ended'], onTimeUpdate: ['timeupdate', 'TimeUpdate'], onError: ['error_', 'Error'],
    onWaiting: ['waiting', 'Waiting'], onSeeking: ['seeking', 'Seeking'], onSeeked: ['seeked', 'Seeked']
};

// Stands in for the native player where the runtime has none: calls do nothing, and the
// first one says why.
function MissingAudio() {}
MissingAudio.prototype.setCallbackObject = function () {
    console.error('createInnerAudioContext: this runtime has no native audio');
};
['load', 'onLoadError', 'play', 'pause', 'stop', 'destroy', 'onSetTimeCallback'].forEach(function (name) {
    MissingAudio.prototype[name] = function () {};
});

function InnerAudioContext() {
    var context = this;
    var Audio = typeof native.NativeAudio === 'function' ? native.NativeAudio : MissingAudio;
    var player = new Audio();
    this.$native = player;
    this.$events = new Emitter();
    this.$src = '';
    this.$loads = 0;
    var handlers = {};
    Object.keys(EVENTS).forEach(function (name) {
        handlers[name] = function () {
            var args = arguments;
            timers.setTimeout(function () {
                context.$events.emit.apply(context.$events, [EVENTS[name][0]].concat(Array.prototype.slice.call(args)));
            }, 0);
        };
    });
    player.setCallbackObject(handlers);
}

Object.defineProperty(InnerAudioContext.prototype, 'src', {
    get: function () { return this.$src; },
    set: function (value) {
        var context = this;
        var src = String(value);
        var load = ++this.$loads;
        this.$src = src;
        native.fs.loadFileWithSrc(src, {
            onSuccess: function (path) {
                if (load === context.$loads)
                    context.$native.load(path);
            },
            onError: function () {
                if (load !== context.$loads)
                    return;
                timers.setTimeout(function () { context.$native.onLoadError(); }, 0);
            }
        }, true);
    }
});

['autoplay', 'loop', 'volume'].forEach(function (name) {
    Object.defineProperty(InnerAudioContext.prototype, name, {
        get: function () { return this.$native[name]; },
        set: function (value) { this.$native[name] = value; }
    });
});

['duration', 'currentTime', 'buffered', 'paused'].forEach(function (name) {
    Object.defineProperty(InnerAudioContext.prototype, name, {
        get: function () { return this.$native[name]; }
    });
});

Object.defineProperty(InnerAudioContext.prototype, 'obeyMuteSwitch', {
    get: function () { return false; },
    set: function () {}
});

['play', 'pause', 'stop'].forEach(function (name) {
    InnerAudioContext.prototype[name] = function () { this.$native[name](); };
});

InnerAudioContext.prototype.seek = function (time) { this.$native.currentTime = time; };
InnerAudioContext.prototype.destroy = function () { this.$native.destroy(); };

Object.keys(EVENTS).forEach(function (name) {
    var event = EVENTS[name][0], suffix = EVENTS[name][1];
    InnerAudioContext.prototype['on' + suffix] = function (listener) {
        this.$events.on(event, listener);
        if (event === 'timeupdate')
            this.$native.onSetTimeCallback(true);
    };
    InnerAudioContext.prototype['off' + suffix] = function (listener) {
        this.$events.off(event, listener);
        if (event === 'timeupdate')
            this.$native.onSetTimeCallback(false);
    };
});

function install(api) {
    api.createInnerAudioContext = function () { return new InnerAudioContext(); };
}

exports.install = install;
