'use strict';
// data: URLs are answered here: they name their content and must never reach the network
// layer, which would resolve them as paths relative to the page.
var native = require('shared/native');

function isDataUrl(url) {
    return typeof url === 'string' && url.slice(0, 5).toLowerCase() === 'data:';
}

// {mimeType, base64: the content in Base64, text: the content as Latin-1 text}, or null.
function decode(url) {
    var comma = url.indexOf(',');
    if (comma < 0)
        return null;
    var header = url.slice(5, comma);
    var payload = url.slice(comma + 1);
    var parameters = header.split(';');
    var isBase64 = parameters.length > 1 && parameters[parameters.length - 1].toLowerCase() === 'base64';
    var mimeType = parameters[0] || 'text/plain';
    try {
        if (isBase64) {
            var base64 = payload.replace(/\s+/g, '');
            return {mimeType: mimeType, base64: base64, text: native.btoa_atob(base64, false)};
        }
        var text = unescape(encodeURIComponent(decodeURIComponent(payload)));
        return {mimeType: mimeType, base64: native.btoa_atob(text, true), text: text};
    } catch (error) {
        return null;
    }
}

// The Latin-1 text as UTF-8 decoded text (what a script or a text response reads).
function utf8Text(latin1) {
    try {
        return decodeURIComponent(escape(latin1));
    } catch (error) {
        return latin1;
    }
}

function toArrayBuffer(latin1) {
    var bytes = new Uint8Array(latin1.length);
    for (var i = 0; i < latin1.length; ++i)
        bytes[i] = latin1.charCodeAt(i) & 255;
    return bytes.buffer;
}

exports.isDataUrl = isDataUrl;
exports.decode = decode;
exports.utf8Text = utf8Text;
exports.toArrayBuffer = toArrayBuffer;
