'use strict';
// Video elements over the native NativeVideo.
var native = require('shared/native');
var domClass = require('web/domClass');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

var videos = new WeakMap();
// Each element's listener that passes the player's errors on to its onerror.
var relays = new WeakMap();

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
        var video = new native.NativeVideo();
        // The element's own handler hears every error of the player, a missing file and a
        // movie that cannot be decoded alike; it is kept after the script's listeners. The
        // player holds its listeners for good, so this one holds the element weakly.
        var owner = new WeakRef(this);
        relays.set(this, function () {
            var element = owner.deref();
            if (element && typeof element.onerror === 'function')
                element.onerror({type: 'error', target: element});
        });
        video.addEventListener('error', relays.get(this));
        videos.set(this, video);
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
        downloading.download(url, function (path) {
            video.src = path;
            video.load();
        }, function () {
            // The listeners live on the native player: loading no file raises its "error".
            video.src = '';
            video.load();
        });
    };
    ['play', 'pause', 'addEventListener', 'removeEventListener'].forEach(function (name) {
        proto[name] = function () {
            var video = nativeVideo(this);
            return video ? video[name].apply(video, arguments) : undefined;
        };
    });
    var addListener = proto.addEventListener;
    proto.addEventListener = function (type) {
        var result = addListener.apply(this, arguments);
        var video = nativeVideo(this);
        if (video && String(type) === 'error') {
            video.removeEventListener('error', relays.get(this));
            video.addEventListener('error', relays.get(this));
        }
        return result;
    };
    extendRemoval();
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

// The video elements in a node and below it.
function videosIn(node, found) {
    if (!node)
        return found;
    if (videos.has(node)) {
        found.push(node);
        return found;
    }
    var children = node.childNodes;
    for (var i = 0; children && i < children.length; ++i)
        videosIn(children[i], found);
    return found;
}

// A video taken out of the page (itself or with an ancestor) pauses, as in a browser, and so
// leaves the screen at once.
function extendRemoval() {
    var nodeProto = domClass.prototypeOf('HTMLNode');
    if (!nodeProto || typeof nodeProto.removeChild !== 'function')
        return;
    var removeChild = nodeProto.removeChild;
    nodeProto.removeChild = function (child) {
        var result = removeChild.apply(this, arguments);
        videosIn(child, []).forEach(function (element) {
            nativeVideo(element).pause();
        });
        return result;
    };
}

exports.extend = extend;
