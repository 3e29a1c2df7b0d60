// Stand-ins for the native side that the browser layer calls, so that the layer can be tested
// alone in a real script context. Every call is recorded in `calls` as "name(args)"; timers,
// frames and downloads are driven by the test.
var calls = [];
var recordCall = function (name, args) {
    calls.push(name + '(' + Array.prototype.map.call(args, function (value) {
        if (typeof value === 'function')
            return 'fn';
        if (value && typeof value === 'object')
            return value instanceof ArrayBuffer || ArrayBuffer.isView(value) ? 'bytes' : 'obj';
        return String(value);
    }).join(',') + ')');
};
var callsOf = function (name) {
    return calls.filter(function (text) { return text.indexOf(name + '(') === 0; });
};

var timerList = [];
var nextTimerId = 1;
var frameTick = null;
// One timer pass: the timers due now, in the order they were added; those added meanwhile
// wait for the next pass.
var runTimers = function () {
    var due = timerList.slice();
    due.forEach(function (timer) {
        if (timerList.indexOf(timer) < 0)
            return;
        if (!timer.repeat)
            timerList.splice(timerList.indexOf(timer), 1);
        timer.callback();
    });
};
var runFrame = function (time) {
    var tick = frameTick;
    frameTick = null;
    return tick ? tick(time) : 'no tick';
};

var downloads = [];
var files = {};
var answerDownload = function (index, path) {
    var download = downloads[index];
    download.callbacks.onSuccess(JSON.stringify({url: download.url, path: path, redirect: 0}), download.body);
};
// As the native loader times a request out: its onTimeout hears it, when it has one.
var timeoutDownload = function (index) {
    var download = downloads[index];
    if (typeof download.callbacks.onTimeout === 'function')
        download.callbacks.onTimeout(JSON.stringify({url: download.url, path: '', code: 0}));
};
var failDownload = function (index, code) {
    var download = downloads[index];
    download.callbacks.onError(JSON.stringify({url: download.url, path: '', code: code}));
};

var Base64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
var base64Encode = function (text) {
    var out = '';
    for (var i = 0; i < text.length; i += 3) {
        var a = text.charCodeAt(i), b = text.charCodeAt(i + 1), c = text.charCodeAt(i + 2);
        var bits = (a << 16) | ((b || 0) << 8) | (c || 0);
        out += Base64[(bits >> 18) & 63] + Base64[(bits >> 12) & 63] +
            (i + 1 < text.length ? Base64[(bits >> 6) & 63] : '=') + (i + 2 < text.length ? Base64[bits & 63] : '=');
    }
    return out;
};
var base64Decode = function (text) {
    var out = '', bits = 0, count = 0;
    for (var i = 0; i < text.length; ++i) {
        var value = Base64.indexOf(text[i]);
        if (value < 0)
            continue;
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += String.fromCharCode((bits >> count) & 255);
        }
    }
    return out;
};

var audios = [];
var canvasStyle = {top: 0, left: 0, width: 320, height: 480};
var storage = {};
var missingScripts = [];

(function (native) {
    var recorded = function (name, result) {
        native[name] = function () {
            recordCall(name, arguments);
            return typeof result === 'function' ? result.apply(null, arguments) : result;
        };
    };
    native.addTimer = function (callback, delay, repeat) {
        if (typeof callback !== 'function')
            return 0;
        var timer = {id: nextTimerId++, callback: callback, delay: delay, repeat: repeat};
        timerList.push(timer);
        return timer.id;
    };
    native.removeTimer = function (id) {
        timerList = timerList.filter(function (timer) { return timer.id !== id; });
    };
    native.setOnUpdate = function (callback) {
        if (typeof callback === 'function')
            frameTick = callback;
    };
    native.getWindowInnerWidth = function () { return 320; };
    native.getWindowInnerHeight = function () { return 480; };
    native.getDevicePixelRatio = function () { return 2; };
    native.getUserAgent = function () { return 'Mozilla/5.0 (X11; Linux) TolvanTest'; };
    native.getPlatform = function () { return 'Linux'; };
    native.getSystemInfo = function () { return '{"brand":"Tolvan","model":"test"}'; };
    native.performanceNow = function () { return 12.5; };
    native.btoa_atob = function (text, encode) { return encode ? base64Encode(text) : base64Decode(text); };
    native.log = function () {};
    recorded('reload');
    recorded('alert');
    recorded('sendInfoToPlugin');
    recorded('sendFpsLog');
    // A script file the runtime cannot find does not run: the answer is false.
    recorded('require', function (url) { return missingScripts.indexOf(url) < 0; });
    recorded('requireSource');
    recorded('saveToFile');
    recorded('setCanvasWidth');
    recorded('setCanvasHeight');
    recorded('setCanvasStyleWidth');
    recorded('setCanvasStyleHeight');
    recorded('setCanvasStyleTop');
    recorded('setCanvasStyleLeft');
    recorded('setCanvasStyleTransform');
    recorded('loadArchive', true);
    native.getCanvasStyleTop = function () { return canvasStyle.top; };
    native.getCanvasStyleLeft = function () { return canvasStyle.left; };
    native.getCanvasStyleWidth = function () { return canvasStyle.width; };
    native.getCanvasStyleHeight = function () { return canvasStyle.height; };
    native.loadResource = function (url, method, headers, body, binary, callbacks, timeout) {
        if (arguments.length === 2) {
            callbacks = method;
            method = 'get';
        }
        recordCall('loadResource', [url, method, headers, body, binary]);
        downloads.push({url: url, method: method, headers: headers, body: body, callbacks: callbacks});
        return downloads.length - 1;
    };
    native.loadResourceSync = function (url, method, headers, body, binary, callbacks) {
        recordCall('loadResourceSync', [url, method]);
        callbacks.onSuccess(JSON.stringify({url: url, path: files[url] ? url : '', redirect: 0}));
    };
    native.readResource = function (path, callbacks, type, async) {
        recordCall('readResource', [path, type, async]);
        if (files[path] === undefined) {
            callbacks.onError('');
            return;
        }
        if (type === 1) {
            var bytes = new Uint8Array(files[path].length);
            for (var i = 0; i < bytes.length; ++i)
                bytes[i] = files[path].charCodeAt(i);
            callbacks.onSuccess(bytes.buffer);
        } else {
            callbacks.onSuccess(files[path]);
        }
    };
    ['localStorage', 'sessionStorage'].forEach(function (kind) {
        storage[kind] = {};
        native[kind + 'GetItem'] = function (key) {
            return Object.prototype.hasOwnProperty.call(storage[kind], key) ? storage[kind][key] : null;
        };
        native[kind + 'SetItem'] = function (key, value) { storage[kind][key] = value; };
        native[kind + 'RemoveItem'] = function (key) { delete storage[kind][key]; };
        native[kind + 'Clear'] = function () { storage[kind] = {}; };
    });
    // Only the persistent store lists its keys.
    native.localStorageGetItemKeyList = function () { return JSON.stringify(Object.keys(storage.localStorage)); };

    // Native classes.
    native.Image = function () {
        this.imageId = native.Image.nextId++;
        this.width = 0;
        this.height = 0;
    };
    native.Image.nextId = 1;
    native.Image.prototype.loadByPath = function (path) { recordCall('loadByPath', [this.imageId, path]); };
    native.Image.prototype.loadByBase64 = function (text) { recordCall('loadByBase64', [this.imageId, text]); };

    var Context = function (kind, isScreen) {
        this.kind = kind;
        this.isScreen = isScreen;
    };
    ['setCanvasWidth', 'setCanvasHeight', 'drawToDrawingBuffer', 'nativeSetFillStyle', 'nativeSetStrokeStyle',
     'nativeSetLineWidth', 'nativeSetLineCap', 'nativeSetFontPath', 'nativeSetFontInfo', 'nativeSetTextAlign',
     'nativeSetTextBaseline', 'nativeSetGlobalAlpha', 'nativeArc', 'nativeDrawImage', 'nativePutImageData',
     'texImage2D', 'texSubImage2D'].forEach(function (name) {
        Context.prototype[name] = function () { recordCall(this.kind + '.' + name, arguments); };
    });
    Context.prototype.nativeGetTextWidth = function (text) { return text.length * 10; };
    Context.prototype.nativeGetImageData = function (x, y, w, h, data) { data[0] = 7; };
    Context.prototype.toDataURL = function () { return 'data:image/png;base64,AAAA'; };
    native.CanvasRenderingContext2D = function () {};
    native.CanvasRenderingContext2D.prototype = Object.create(Context.prototype);
    native.CanvasRenderingContext2D.create = function (isScreen) {
        var context = Object.create(native.CanvasRenderingContext2D.prototype);
        Context.call(context, '2d', isScreen);
        return context;
    };
    native.WebGLRenderingContext = function () {};
    native.WebGLRenderingContext.prototype = Object.create(Context.prototype);
    native.WebGLRenderingContext.create = function (isScreen) {
        var context = Object.create(native.WebGLRenderingContext.prototype);
        Context.call(context, 'webgl', isScreen);
        return context;
    };

    native.WebSocket = function (url) { this.url = url; };
    native.WebSocket.urlRefusal = function () { return ''; };
    native.WebSocket.prototype.open = function () { recordCall('socket.open', [this.url]); };
    native.WebSocket.prototype.send = function (data) { recordCall('socket.send', [data]); };
    native.WebSocket.prototype.close = function (code) { recordCall('socket.close', [code]); };

    native.NativeAudio = function () { audios.push(this); };
    native.NativeAudio.prototype.setCallbackObject = function (callbacks) { this.callbacks = callbacks; };
    native.NativeAudio.prototype.load = function (path) { recordCall('audio.load', [path]); };
    native.NativeAudio.prototype.play = function () { recordCall('audio.play', []); };
    native.NativeAudio.prototype.onLoadError = function () { recordCall('audio.onLoadError', []); };
    native.NativeAudio.prototype.onSetTimeCallback = function (on) { recordCall('audio.onSetTimeCallback', [on]); };

    // The document: nodes with a parent and attributes, and a parser that answers queries from
    // the elements the test adds.
    var elements = [];
    var Node = function () {};
    Node.prototype.getAttribute = function (name) {
        return this.attributes && Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : undefined;
    };
    Node.prototype.setAttribute = function (name, value) {
        this.attributes[name] = String(value);
    };
    // Like the runtime's classes: constructor objects whose typeof is "object".
    var define = function (name, parent) {
        var type = {prototype: Object.create(parent ? parent.prototype : Node.prototype)};
        this[name] = type;
        return type;
    }.bind(native.global);
    var HTMLNode = define('HTMLNode');
    var HTMLElement = define('HTMLElement', HTMLNode);
    var kinds = {
        canvas: define('HTMLCanvasElement', HTMLElement), video: define('HTMLVideoElement', HTMLElement),
        input: define('HTMLInputElement', HTMLElement), textarea: define('HTMLTextareaElement', HTMLElement),
        script: define('HTMLScriptElement', HTMLElement), a: define('HTMLAnchorElement', HTMLElement)
    };
    native.makeElement = function (tag, attributes, parent) {
        var element = Object.create((kinds[tag] || HTMLElement).prototype);
        element.tagName = tag;
        element.attributes = attributes || {};
        element.parentNode = parent;
        elements.push(element);
        return element;
    };
    native.DomParser = {
        getElementsByTagName: function (tag) {
            return elements.filter(function (element) { return element.tagName === tag; });
        },
        getElementById: function (id) {
            return elements.filter(function (element) { return element.attributes.id === id; })[0];
        },
        querySelector: function (selector) {
            return elements.filter(function (element) { return element.tagName === selector; })[0];
        },
        createElement: function (tag) { return native.makeElement(tag); },
        write: function (text) { recordCall('document.write', [text]); }
    };
})(tolvan_native);
