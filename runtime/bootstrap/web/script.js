'use strict';
// Script elements: the document loader adds them in page order and each runs its script; a
// script element made by the game runs once it gets a source or text.
var native = require('shared/native');
var domClass = require('web/domClass');
var timers = require('shared/timerFunctions');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

function loaded(element) {
    if (typeof element.dispatchEvent === 'function')
        element.dispatchEvent({type: 'load', target: element});
    if (typeof element.onload === 'function')
        element.onload();
}

function attribute(element, name) {
    if (element[name])
        return element[name];
    return typeof element.getAttribute === 'function' ? element.getAttribute(name) : undefined;
}

function runSource(element, source) {
    if (dataUrl.isDataUrl(source)) {
        var decoded = dataUrl.decode(source);
        if (!decoded) {
            downloading.reportFailure(source, '');
            return;
        }
        native.requireSource(dataUrl.utf8Text(decoded.text), source.slice(0, 64));
        loaded(element);
        return;
    }
    native.loadResource(source, {
        onSuccess: function (result) {
            var url = source;
            try {
                url = JSON.parse(result).url || source;
            } catch (error) {
                url = source;
            }
            native.require(url);
            loaded(element);
        },
        onError: function (text) {
            downloading.reportFailure(source, text);
        }
    });
}

function doRequire() {
    var element = this;
    var source = attribute(this, 'src');
    if (source) {
        runSource(this, String(source));
        return true;
    }
    var text = attribute(this, 'text');
    if (text) {
        native.requireSource(String(text), 'index');
        timers.setTimeout(function () {
            loaded(element);
        }, 0);
        return true;
    }
    return false;
}

function onAddToDocument() {
    if (this.doRequire())
        return;
    var element = this;
    var values = {src: undefined, innerHTML: undefined};
    // Nothing to run yet: the first source or text set runs it.
    ['src', 'innerHTML'].forEach(function (name) {
        Object.defineProperty(element, name, {
            configurable: true,
            enumerable: true,
            get: function () { return values[name]; },
            set: function (value) {
                values[name] = value;
                if (name === 'src') {
                    runSource(element, String(value));
                } else {
                    element.text = value;
                    element.doRequire();
                }
            }
        });
    });
}

function extend() {
    var proto = domClass.prototypeOf('HTMLScriptElement');
    if (!proto)
        return;
    proto.doRequire = doRequire;
    proto.onAddToDocument = onAddToDocument;
}

exports.extend = extend;
