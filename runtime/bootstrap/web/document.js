'use strict';
// The global `document`, built on the runtime's DOM parser.
var native = require('shared/native');
var global = require('shared/global');
var events = require('web/events');
var style = require('web/style');
var nodeList = require('web/nodeList');
var timers = require('shared/timerFunctions');
var location = require('web/location').location;

var ensureStyle = style.ensureStyle;
var emitter = null;

function parser() {
    return native.DomParser;
}

function query(method, argument) {
    var dom = parser();
    return nodeList.fromArray(dom ? dom[method](argument) : []);
}

function single(method, argument) {
    var dom = parser();
    var element = dom ? dom[method](argument) : undefined;
    return element ? ensureStyle(element) : element;
}

function firstOfTag(tag) {
    return query('getElementsByTagName', tag).item(0);
}

var document = {
    readyState: 'loading',
    documentElement: global,
    visibilityState: 'visible',
    hidden: false,
    style: new style.Style(null),
    cookie: '',
    getElementsByTagName: function (name) {
        return query('getElementsByTagName', name);
    },
    getElementsByName: function (name) {
        return query('getElementsByName', name);
    },
    getElementsByClassName: function (name) {
        return query('getElementsByClassName', name);
    },
    querySelectorAll: function (selector) {
        return query('querySelectorAll', selector);
    },
    querySelector: function (selector) {
        var element = single('querySelector', selector);
        if (element && typeof element.getContext === 'function' && element.glContext === undefined &&
            typeof element.nativeDomInit === 'function')
            element.nativeDomInit();
        return element;
    },
    getElementById: function (id) {
        return single('getElementById', id);
    },
    write: function (text) {
        var dom = parser();
        if (dom && text)
            dom.write(String(text));
    },
    createElement: function (tag) {
        var dom = parser();
        if (!dom)
            return undefined;
        var element = dom.createElement(String(tag).toLowerCase());
        if (!element)
            return element;
        element.style = new style.Style(element);
        if (typeof element.nativeDomInit === 'function')
            element.nativeDomInit();
        if (typeof element.onAddToDocument !== 'function')
            element.onAddToDocument = function () {};
        return element;
    },
    createElementNS: function (namespace, tag) {
        return document.createElement(tag);
    },
    // The event is of the interface's name until an init call names it: an anchor saves
    // its picture on a "MouseEvents" event.
    createEvent: function (type) {
        var event = new events.Event(String(type));
        if (type === 'CustomEvent')
            event.initCustomEvent();
        return event;
    },
    addEventListener: function (type, listener) {
        if (type === 'DOMContentLoaded') {
            // Not kept: it runs once, in the first timer pass.
            timers.setTimeout(function () {
                var event = new events.Event('DOMContentLoaded');
                event.target = document;
                if (typeof listener === 'function')
                    listener.call(document, event);
                else if (listener && typeof listener.handleEvent === 'function')
                    listener.handleEvent(event);
            }, 1);
            return;
        }
        emitter.addEventListener(type, listener);
    },
    removeEventListener: function (type, listener) {
        emitter.removeEventListener(type, listener);
    },
    dispatchEvent: function (event) {
        return emitter.dispatchEvent(event);
    }
};

emitter = events.makeEmitterMethods(document);

var head, body;
Object.defineProperty(document, 'head', {
    enumerable: true,
    get: function () {
        if (!head)
            head = firstOfTag('head');
        return head;
    }
});
Object.defineProperty(document, 'body', {
    enumerable: true,
    get: function () {
        if (!body)
            body = firstOfTag('body');
        return body;
    }
});
Object.defineProperty(document, 'URL', {
    enumerable: true,
    get: function () { return location.href; }
});
Object.defineProperty(document, 'scripts', {
    enumerable: true,
    get: function () { return query('getElementsByTagName', 'script'); }
});
document.location = location;

exports.document = document;
