'use strict';
// XMLHttpRequest over the runtime's resource downloads. Asynchronous GET requests share one
// download per URL: a request for a URL that is still downloading waits for it. Other
// methods are answered from memory, each on its own.
var native = require('shared/native');
var events = require('web/events');
var dataUrl = require('web/dataUrl');
var downloading = require('web/download');

var STATES = {UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4};

// url -> the requests waiting for that download, the one that started it first.
var downloads = Object.create(null);
// What scripts do not see of a request.
var privates = new WeakMap();

function XMLHttpRequest() {
    this.response = null;
    this.responseText = '';
    this.status = 0;
    this.readyState = 0;
    this.timeout = 0;
    this.responseType = '';
    this.withCredentials = undefined;
    this.upload = {};
    privates.set(this, {url: '', method: 'GET', async: true, headers: null, responseHeaders: {}});
}

Object.keys(STATES).forEach(function (name) {
    XMLHttpRequest[name] = STATES[name];
    XMLHttpRequest.prototype[name] = STATES[name];
});
events.mixinEventTarget(XMLHttpRequest.prototype);

function setState(request, state) {
    request.readyState = state;
    request.dispatchEvent({type: 'readystatechange', target: request});
}

function progress(request, loaded) {
    request.dispatchEvent({type: 'progress', target: request, total: 1, loaded: loaded});
}

function complete(request, data) {
    request.status = 0;
    setState(request, 2);
    request.status = 200;
    setState(request, 3);
    progress(request, 0);
    request.response = data;
    request.responseText = data;
    setState(request, 4);
    progress(request, 1);
    request.dispatchEvent({type: 'load', target: request});
}

function fail(request, url, code) {
    request.dispatchEvent({type: 'error', target: request, colno: 0, error: code, filename: url, lineno: 0, message: null});
    request.status = code;
    setState(request, 4);
}

// The requests that a download answers: the starter and, for shared downloads, its waiters.
function takeWaiters(request, url, shared) {
    if (!shared)
        return [request];
    var waiting = downloads[url] || [request];
    delete downloads[url];
    return waiting;
}

function errorCode(text) {
    try {
        var parsed = JSON.parse(text);
        return parsed && parsed.code !== undefined ? parsed.code : 0;
    } catch (error) {
        return 0;
    }
}

function failAll(requests, url, code) {
    downloading.logFailure(url, code);
    requests.forEach(function (waiting) {
        fail(waiting, url, code);
    });
}

function answerFromDataUrl(request, url, binary) {
    var decoded = dataUrl.decode(url);
    if (!decoded) {
        failAll([request], url, 0);
        return;
    }
    complete(request, binary ? dataUrl.toArrayBuffer(decoded.text) : dataUrl.utf8Text(decoded.text));
}

// Each request reads the downloaded file in its own response type.
function deliverFile(request, url, path, async) {
    if (request.responseType === 'blob') {
        complete(request, url);
        return;
    }
    native.readResource(path, {
        onSuccess: function (data) {
            complete(request, data);
        },
        onError: function () {
            failAll([request], url, 0);
        }
    }, request.responseType === 'arraybuffer' ? 1 : 0, async);
}

// Fetch, "normalize a method": these names are sent upper-case, any other as written.
var NORMALISED = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT'];

function normaliseMethod(method) {
    var name = String(method);
    var upper = name.toUpperCase();
    return NORMALISED.indexOf(upper) >= 0 ? upper : name;
}

XMLHttpRequest.prototype.open = function (method, url, async) {
    var state = privates.get(this);
    state.url = String(url);
    state.method = normaliseMethod(method);
    state.async = async !== false;
    this.status = 0;
    setState(this, 1);
};

XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
    var state = privates.get(this);
    if (!state.headers)
        state.headers = {};
    var key = String(name);
    if (Object.prototype.hasOwnProperty.call(state.headers, key))
        state.headers[key] += ', ' + value;
    else
        state.headers[key] = String(value);
};

XMLHttpRequest.prototype.send = function (body) {
    var request = this;
    var state = privates.get(this);
    var url = state.url;
    var method = state.method;
    var binary = this.responseType === 'arraybuffer';
    if (dataUrl.isDataUrl(url)) {
        answerFromDataUrl(this, url, binary);
        return;
    }
    var headers = state.headers && Object.keys(state.headers).length > 0 ? JSON.stringify(state.headers) : '';
    var content = '';
    if (method !== 'GET' && method !== 'HEAD') {
        if (body instanceof ArrayBuffer || ArrayBuffer.isView(body))
            content = body;
        else if (body !== undefined && body !== null)
            content = String(body);
    }
    var shared = state.async && method === 'GET';
    if (shared) {
        if (downloads[url]) {
            downloads[url].push(this);
            return;
        }
        downloads[url] = [this];
    }
    var callbacks = {
        onSuccess: function (result, response) {
            var requests = takeWaiters(request, url, shared);
            // A GET lands in a file; every other method's answer comes in memory.
            if (method !== 'GET') {
                requests.forEach(function (waiting) {
                    complete(waiting, response);
                });
                return;
            }
            var path = downloading.pathOf(result);
            requests.forEach(function (waiting) {
                deliverFile(waiting, url, path, state.async);
            });
        },
        onError: function (text) {
            failAll(takeWaiters(request, url, shared), url, errorCode(text));
        },
        onTimeout: function () {
            takeWaiters(request, url, shared).forEach(function (waiting) {
                waiting.dispatchEvent({type: 'timeout', target: waiting});
            });
        }
    };
    if (state.async)
        native.loadResource(url, method, headers, content, binary, callbacks, this.timeout | 0);
    else
        native.loadResourceSync(url, method, headers, content, binary, callbacks, this.timeout | 0);
};

XMLHttpRequest.prototype.abort = function () {};

XMLHttpRequest.prototype.getResponseHeader = function (name) {
    return privates.get(this).responseHeaders[name];
};

XMLHttpRequest.prototype.getAllResponseHeaders = function () {
    return '';
};

exports.XMLHttpRequest = XMLHttpRequest;
