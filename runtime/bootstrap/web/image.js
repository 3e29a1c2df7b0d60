'use strict';
// Image (also HTMLImageElement) over the native Image. Images with the same URL share one
// download: later ones wait for the first and load from the same local file.
var native = require('shared/native');
var global = require('shared/global');
var events = require('web/events');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');
var Blob = require('web/blob').Blob;

var downloads = Object.create(null);
var sources = new WeakMap();

function HTMLImageElement() {
    var image = this;
    var nativeImage = new native.Image();
    nativeImage.nativeId = nativeImage.imageId;
    nativeImage.onload = function () {
        image.complete = true;
        image.dispatchEvent({type: 'load', target: image});
    };
    nativeImage.onerror = function () {
        image.dispatchEvent({type: 'error', target: image});
    };
    this.nativeImage = nativeImage;
    this.complete = false;
    this.style = {};
    this.$nrImageId = nativeImage.imageId;
}

events.mixinEventTarget(HTMLImageElement.prototype);

Object.defineProperty(HTMLImageElement.prototype, 'width', {
    get: function () { return this.nativeImage.width; },
    set: function () {}
});
Object.defineProperty(HTMLImageElement.prototype, 'height', {
    get: function () { return this.nativeImage.height; },
    set: function () {}
});

HTMLImageElement.prototype.setAttribute = function () {};

function download(image, url) {
    if (downloads[url]) {
        downloads[url].push(image);
        return;
    }
    downloads[url] = [image];
    downloading.download(url, function (path) {
        var waiting = downloads[url] || [];
        delete downloads[url];
        waiting.forEach(function (element) {
            element.nativeImage.loadByPath(path);
        });
    }, function () {
        var waiting = downloads[url] || [];
        delete downloads[url];
        waiting.forEach(function (element) {
            element.dispatchEvent({type: 'error', target: element});
        });
    });
}

function loadBlob(image, blob) {
    var tolvan = global.tolvan;
    if (tolvan && tolvan.Base64Util && typeof tolvan.Base64Util.encode === 'function')
        image.nativeImage.loadByBase64('data:' + blob.type + ';base64,' + tolvan.Base64Util.encode(blob.data));
    else
        console.log('!!!load base64 unimplemented!!!');
}

Object.defineProperty(HTMLImageElement.prototype, 'src', {
    get: function () {
        var source = sources.get(this);
        return source === undefined ? '' : source;
    },
    set: function (value) {
        sources.set(this, value);
        this.complete = false;
        if (value instanceof Blob) {
            loadBlob(this, value);
            return;
        }
        var text = String(value);
        if (text.indexOf('base64,') >= 0) {
            this.nativeImage.loadByBase64(text);
        } else if (dataUrl.isDataUrl(text)) {
            var decoded = dataUrl.decode(text);
            if (decoded)
                this.nativeImage.loadByBase64('data:' + decoded.mimeType + ';base64,' + decoded.base64);
            else
                this.dispatchEvent({type: 'error', target: this});
        } else {
            download(this, text);
        }
    }
});

function ImageData(width, height) {
    this.width = width;
    this.height = height;
    this.data = new Uint8ClampedArray(Math.max(0, (width | 0) * (height | 0) * 4));
}

exports.HTMLImageElement = HTMLImageElement;
exports.ImageData = ImageData;
