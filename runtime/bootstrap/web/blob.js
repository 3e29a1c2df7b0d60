'use strict';
// Blob: enough for images made from downloaded bytes.

function Blob(parts, options) {
    this.type = options && options.type ? options.type : 'image/png';
    var first = parts ? parts[0] : undefined;
    this.data = first instanceof ArrayBuffer ? first : new ArrayBuffer(first && first.byteLength ? first.byteLength : 0);
}

exports.Blob = Blob;
