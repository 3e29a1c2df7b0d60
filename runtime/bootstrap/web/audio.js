'use strict';
// Audio over the native NativeAudio: its callbacks become element events, each dispatched in
// a later timer pass.
var native = require('shared/native');
var events = require('web/events');
var timers = require('shared/timerFunctions');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

var CALLBACK_EVENTS = {
    onCanplay: 'canplaythrough', onPlay: 'play', onPause: 'pause', onStop: 'stop', onEnd: 'ended',
    onTimeUpdate: 'timeupdate', onError: 'error', onWaiting: 'waiting', onSeeking: 'seeking', onSeeked: 'seeked'
};
var IDLE = 0, DOWNLOADING = 1, DOWNLOADED = 2;
var privates = new WeakMap();

function Audio(src) {
    var element = this;
    var nativeAudio = new native.NativeAudio();
    var callbacks = {};
    Object.keys(CALLBACK_EVENTS).forEach(function (name) {
        callbacks[name] = function () {
            var event = {type: CALLBACK_EVENTS[name], target: element};
            timers.setTimeout(function () {
                element.dispatchEvent(event);
            }, 0);
        };
    });
    nativeAudio.setCallbackObject(callbacks);
    privates.set(this, {nativeAudio: nativeAudio, src: undefined, state: IDLE, path: ''});
    if (src !== undefined)
        this.src = src;
}

events.mixinEventTarget(Audio.prototype);

// The native audio reports its time only while someone listens for it.
var addListener = Audio.prototype.addEventListener;
var removeListener = Audio.prototype.removeEventListener;
Audio.prototype.addEventListener = function (type, listener) {
    addListener.call(this, type, listener);
    if (type === 'timeupdate')
        nativeOf(this).onSetTimeCallback(true);
};
Audio.prototype.removeEventListener = function (type, listener) {
    removeListener.call(this, type, listener);
    var emitter = events.emitterOf(this, false);
    if (type === 'timeupdate' && !(emitter && emitter.has(type)))
        nativeOf(this).onSetTimeCallback(false);
};

function nativeOf(element) {
    return privates.get(element).nativeAudio;
}

function loadSource(element, url) {
    var state = privates.get(element);
    state.src = url;
    if (dataUrl.isDataUrl(url)) {
        // The audio engine plays files only, and a data: URL is no path to download.
        downloading.logFailure(url.slice(0, 64), 0);
        state.nativeAudio.onLoadError();
        return;
    }
    state.state = DOWNLOADING;
    downloading.download(url, function (path) {
        state.state = DOWNLOADED;
        state.path = path;
        state.nativeAudio.load(path);
    }, function () {
        state.state = IDLE;
        state.nativeAudio.onLoadError();
    });
}

Object.defineProperty(Audio.prototype, 'src', {
    get: function () {
        var source = privates.get(this).src;
        return source === undefined ? '' : source;
    },
    set: function (value) {
        if (privates.get(this).src !== undefined)
            return;
        loadSource(this, String(value));
    }
});

['duration', 'currentTime', 'volume', 'loop', 'autoplay'].forEach(function (name) {
    Object.defineProperty(Audio.prototype, name, {
        get: function () { return nativeOf(this)[name]; },
        set: function (value) { nativeOf(this)[name] = value; }
    });
});

Object.defineProperty(Audio.prototype, 'paused', {
    get: function () { return nativeOf(this).paused; }
});

Audio.prototype.cloneNode = function () {
    var state = privates.get(this);
    var copy = new Audio();
    if (state.src === undefined)
        return copy;
    var copyState = privates.get(copy);
    if (state.state === DOWNLOADED) {
        copyState.src = state.src;
        copyState.state = DOWNLOADED;
        copyState.path = state.path;
        copyState.nativeAudio.load(state.path);
    } else {
        loadSource(copy, state.src);
    }
    return copy;
};

Audio.prototype.load = function () {};
Audio.prototype.play = function () {
    return nativeOf(this).play();
};
Audio.prototype.pause = function () {
    return nativeOf(this).pause();
};

exports.Audio = Audio;
