'use strict';
// window.location and document.location: the page URL split into its parts. Changing a part
// other than the hash reloads the game with the new URL.
var native = require('shared/native');
var global = require('shared/global');
var events = require('web/events');
var timers = require('shared/timerFunctions');

var fields = {href: '', hash: '', search: '', protocol: '', origin: '', pathname: '/', host: '', hostname: '', port: ''};

function initialise(url) {
    var href = String(url);
    fields.href = href;
    var hashStart = href.indexOf('#');
    fields.hash = hashStart >= 0 ? href.slice(hashStart) : '';
    var beforeHash = hashStart >= 0 ? href.slice(0, hashStart) : href;
    var searchStart = beforeHash.indexOf('?');
    fields.search = searchStart >= 0 ? beforeHash.slice(searchStart) : '';
    var address = searchStart >= 0 ? beforeHash.slice(0, searchStart) : beforeHash;
    var colon = address.indexOf(':');
    fields.protocol = colon >= 0 ? address.slice(0, colon + 1) : '';
    var schemeEnd = address.indexOf('://');
    var authorityStart = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    var slash = address.indexOf('/', authorityStart);
    fields.origin = slash >= 0 ? address.slice(0, slash) : address;
    fields.pathname = slash >= 0 ? address.slice(slash) : '/';
    fields.host = fields.origin.slice(authorityStart);
    var portStart = fields.host.indexOf(':');
    fields.hostname = portStart >= 0 ? fields.host.slice(0, portStart) : fields.host;
    fields.port = portStart >= 0 ? fields.host.slice(portStart + 1) : '';
    console.log('game url: ' + fields.href);
}

function navigate(url) {
    console.log('game reload', url);
    native.reload(url);
}

function rebuild(parts) {
    var port = parts.port ? ':' + parts.port : '';
    navigate(parts.protocol + '//' + parts.hostname + port + parts.pathname + parts.search + fields.hash);
}

function withPart(name, value) {
    var parts = {protocol: fields.protocol, hostname: fields.hostname, port: fields.port,
                 pathname: fields.pathname, search: fields.search};
    if (name === 'host') {
        var colon = value.indexOf(':');
        parts.hostname = colon >= 0 ? value.slice(0, colon) : value;
        parts.port = colon >= 0 ? value.slice(colon + 1) : '';
    } else {
        parts[name] = value;
    }
    rebuild(parts);
}

var location = {
    reload: function () {
        console.log('game reload');
        native.reload('');
    },
    toString: function () {
        return fields.href;
    }
};

function readOnly(name) {
    Object.defineProperty(location, name, {enumerable: true, get: function () { return fields[name]; }});
}

function settable(name, setter) {
    Object.defineProperty(location, name, {
        enumerable: true,
        get: function () { return fields[name]; },
        set: setter
    });
}

settable('href', function (value) { navigate(String(value)); });
settable('host', function (value) { withPart('host', String(value)); });
settable('hostname', function (value) { withPart('hostname', String(value)); });
settable('port', function (value) {
    var text = String(value);
    withPart('port', text);
});
settable('pathname', function (value) {
    var text = String(value);
    withPart('pathname', text.charAt(0) === '/' ? text : '/' + text);
});
settable('search', function (value) {
    var text = String(value);
    withPart('search', text === '' || text.charAt(0) === '?' ? text : '?' + text);
});
settable('protocol', function (value) {
    var text = String(value);
    if (text.indexOf('https') === 0)
        withPart('protocol', 'https:');
    else if (text.indexOf('http') === 0)
        withPart('protocol', 'http:');
});
// A new fragment stays in the page, as in browsers: the address changes, nothing reloads, and
// the window hears "hashchange" in a later timer pass.
settable('hash', function (value) {
    var text = String(value);
    var fragment = text.charAt(0) === '#' ? text.slice(1) : text;
    // What browsers escape in a fragment: controls, space, quote, angle brackets, backquote
    // and everything past ASCII (as UTF-8; a lone surrogate as U+FFFD).
    fragment = fragment.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\u0000-\u0020"<>`\u007f-\uffff]/g, function (match) {
        try {
            return encodeURIComponent(match);
        } catch (error) {
            return '%EF%BF%BD';
        }
    });
    var oldUrl = fields.href;
    var hashStart = oldUrl.indexOf('#');
    var newUrl = (hashStart >= 0 ? oldUrl.slice(0, hashStart) : oldUrl) + '#' + fragment;
    if (newUrl === oldUrl)
        return;
    fields.href = newUrl;
    fields.hash = fragment ? '#' + fragment : '';
    timers.setTimeout(function () {
        if (typeof global.dispatchEvent !== 'function')
            return;
        var event = new events.Event('hashchange');
        event.oldURL = oldUrl;
        event.newURL = newUrl;
        global.dispatchEvent(event);
    }, 0);
});
// Read-only in browsers too: setting it throws in strict code there as well.
readOnly('origin');

exports.location = location;
exports.initialise = initialise;
