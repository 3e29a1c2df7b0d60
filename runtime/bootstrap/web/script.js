'use strict';
// Script elements: the document loader adds them in page order and each runs its script; a
// script element made by the game runs once it is in the document and has a source or text.
// "load" follows only a script that ran; one that could not be fetched or read gets "error"
// (engines and SDK loaders wait on one or the other). A script runs once, wherever it moves.
var native = require('shared/native');
var domClass = require('web/domClass');
var events = require('web/events');
var timers = require('shared/timerFunctions');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

// element -> true once its script started.
var started = new WeakMap();

// The "on" + type property, then the listeners.
function fire(element, type) {
    var event = new events.Event(type);
    event.target = element;
    events.dispatch(events.emitterOf(element, false), element, event);
}

// Later, as browsers do: a handler set just after the source still hears it.
function fireLater(element, type) {
    timers.setTimeout(function () {
        fire(element, type);
    }, 0);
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

// The URL the download result names, the source itself when it names none.
function downloadedUrl(result, source) {
    try {
        return JSON.parse(result).url || source;
    } catch (error) {
        return source;
    }
}

function runSource(element, source) {
    if (dataUrl.isDataUrl(source)) {
        var decoded = dataUrl.decode(source);
        if (!decoded) {
            downloading.reportFailure(source, '');
            fireLater(element, 'error');
            return;
        }
        native.requireSource(dataUrl.utf8Text(decoded.text), source.slice(0, 64));
        fireLater(element, 'load');
        return;
    }
    var fail = function (text) {
        downloading.reportFailure(source, text);
        fire(element, 'error');
    };
    native.loadResource(source, {
        onSuccess: function (result) {
            // The runtime answers true only when it found the file and ran it.
            fire(element, native.require(downloadedUrl(result, source)) === true ? 'load' : 'error');
        },
        onError: fail,
        onTimeout: fail
    });
}

function runText(element, text) {
    native.requireSource(text, 'index');
    fireLater(element, 'load');
}

function doRequire() {
    // Kept as data: nothing runs, now or when a source or text is set later.
    if (!holdsJavaScript(this) || started.get(this))
        return true;
    var source = attribute(this, 'src');
    var text = source ? '' : attribute(this, 'text');
    if (!source && !text)
        return false;
    started.set(this, true);
    if (source)
        runSource(this, String(source));
    else
        runText(this, String(text));
    return true;
}

// Nothing to run yet: the first source or text given runs it.
function awaitSource(element) {
    // innerHTML is the script's text.
    var values = {src: undefined, text: undefined};
    [['src', 'src'], ['text', 'text'], ['innerHTML', 'text']].forEach(function (names) {
        var key = names[1];
        Object.defineProperty(element, names[0], {
            configurable: true,
            enumerable: true,
            get: function () { return values[key]; },
            set: function (value) {
                values[key] = value;
                element.doRequire();
            }
        });
    });
}

function onAddToDocument() {
    if (!this.doRequire())
        awaitSource(this);
}

function extend() {
    var proto = domClass.prototypeOf('HTMLScriptElement');
    if (!proto)
        return;
    proto.doRequire = doRequire;
    proto.onAddToDocument = onAddToDocument;
    // A source given as an attribute after the element joined the document runs it too.
    var setAttribute = proto.setAttribute;
    if (typeof setAttribute === 'function') {
        proto.setAttribute = function (name, value) {
            setAttribute.call(this, name, value);
            if (String(name).toLowerCase() === 'src' && Object.prototype.hasOwnProperty.call(this, 'src'))
                this.src = value;
        };
    }
}

exports.extend = extend;
