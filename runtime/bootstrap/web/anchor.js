'use strict';
// Anchor elements: a synthetic click on a download link saves its image data URL.
var native = require('shared/native');
var domClass = require('web/domClass');

function extend() {
    var proto = domClass.prototypeOf('HTMLAnchorElement');
    if (!proto)
        return;
    proto.pathname = '';
    proto.dispatchEvent = function (event) {
        if (event && event.type === 'MouseEvents')
            native.saveToFile(String(this.download), String(this.href));
    };
}

exports.extend = extend;
