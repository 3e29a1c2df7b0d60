'use strict';
// Video elements over the native NativeVideo.
var native = require('shared/native');
var domClass = require('web/domClass');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

var videos = new WeakMap();

function nativeVideo(element) {
    return videos.get(element);
}

function extend() {
    var proto = domClass.prototypeOf('HTMLVideoElement');
    if (!proto)
        return;
    proto.nativeDomInit = function () {
        if (this.style) {
            this.style.position = 'absolute';
            this.style.top = '0px';
            this.style.left = '0px';
            this.style['z-index'] = '-88888';
        }
        videos.set(this, new native.NativeVideo());
    };
    ['currentTime', 'duration', 'height', 'width', 'volume', 'videoWidth', 'videoHeight'].forEach(function (name) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                var video = nativeVideo(this);
                return video ? video[name] : undefined;
            },
            set: function (value) {
                var video = nativeVideo(this);
                if (video)
                    video[name] = value;
            }
        });
    });
    Object.defineProperty(proto, 'src', {
        configurable: true,
        get: function () { return this.$path === undefined ? '' : this.$path; },
        set: function (value) { this.$path = value; }
    });
    proto.load = function () {
        var video = nativeVideo(this);
        var url = this.src;
        if (!video)
            return;
        if (dataUrl.isDataUrl(url)) {
            // The video player plays files only, and a data: URL is no path to download.
            downloading.logFailure(url.slice(0, 64), 0);
            return;
        }
        var element = this;
        downloading.download(url, function (path) {
            video.src = path;
            video.load();
        }, function () {
            // The listeners live on the native player: loading no file raises its "error".
            // The element's own handler hears it too.
            video.src = '';
            video.load();
            if (typeof element.onerror === 'function')
                element.onerror({type: 'error', target: element});
        });
    };
    ['play', 'pause', 'addEventListener', 'removeEventListener'].forEach(function (name) {
        proto[name] = function () {
            var video = nativeVideo(this);
            return video ? video[name].apply(video, arguments) : undefined;
        };
    });
    proto.setAttribute = function (name, value) {
        this[name] = value;
    };
    proto.removeAttribute = function (name) {
        this[name] = undefined;
    };
    proto.cloneNode = function () {
        var dom = native.DomParser;
        var copy = dom ? dom.createElement('video') : undefined;
        if (copy && typeof copy.nativeDomInit === 'function')
            copy.nativeDomInit();
        return copy;
    };
    proto.canPlayType = function () {
        return false;
    };
}

exports.extend = extend;
