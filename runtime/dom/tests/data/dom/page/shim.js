// In a browser this does nothing. In a runtime whose bootstrap has no `document` yet, it
// puts a small one over tolvan_native.DomParser, so that the page runs the same there.
(function () {
    if (typeof document !== 'undefined' || typeof tolvan_native === 'undefined' || !tolvan_native.DomParser)
        return;
    var parser = tolvan_native.DomParser;
    var doc = {
        write: function (text) { parser.write(String(text)); },
        getElementById: function (id) { return parser.getElementById(String(id)) || null; },
        getElementsByTagName: function (name) { return parser.getElementsByTagName(String(name).toLowerCase()); },
        getElementsByName: function (name) { return parser.getElementsByName(String(name)); },
        getElementsByClassName: function (name) { return parser.getElementsByClassName(String(name)); },
        querySelectorAll: function (selector) { return parser.querySelectorAll(String(selector)); },
        querySelector: function (selector) { return parser.querySelector(String(selector)) || null; },
        createElement: function (name) { return parser.createElement(String(name).toLowerCase()); },
        createTextNode: undefined
    };
    Object.defineProperty(doc, 'body', { get: function () { return parser.getElementsByTagName('body')[0] || null; } });
    tolvan_native.global.document = doc;
})();
