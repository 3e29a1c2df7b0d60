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

// As browsers decide (HTML, "prepare the script element"): a script runs with no type and
// no language, an empty type, or a JavaScript MIME type; games keep shaders, JSON and
// templates in script elements of other types.
var javaScriptTypes = ['application/ecmascript', 'application/javascript', 'application/x-ecmascript',
    'application/x-javascript', 'text/ecmascript', 'text/javascript', 'text/javascript1.0', 'text/javascript1.1',
    'text/javascript1.2', 'text/javascript1.3', 'text/javascript1.4', 'text/javascript1.5', 'text/jscript',
    'text/livescript', 'text/x-ecmascript', 'text/x-javascript'];

function holdsJavaScript(element) {
    var type = attribute(element, 'type');
    var language = attribute(element, 'language');
    if (type === '' || ((type === undefined || type === null) && !language))
        return true;
    var text = type !== undefined && type !== null ? String(type) : 'text/' + String(language);
    return javaScriptTypes.indexOf(text.trim().toLowerCase()) >= 0;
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
    // Kept as data: nothing runs, now or when a source or text is set later.
    if (!holdsJavaScript(this))
        return true;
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
