'use strict';
// Anchor elements: a synthetic click on a download link saves its image data URL.
var native = require('shared/native');
var global = require('shared/global');

function extend() {
    var HTMLAnchorElement = global.HTMLAnchorElement;
    if (typeof HTMLAnchorElement !== 'function' || !HTMLAnchorElement.prototype)
        return;
    var proto = HTMLAnchorElement.prototype;
    proto.pathname = '';
    proto.dispatchEvent = function (event) {
        if (event && event.type === 'MouseEvents')
            native.saveToFile(String(this.download), String(this.href));
    };
}

exports.extend = extend;
