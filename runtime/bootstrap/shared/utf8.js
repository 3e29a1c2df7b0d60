'use strict';
// UTF-8 helpers of the command-buffer writers. A string ends at its first NUL; a surrogate
// pair takes 4 bytes and a lone surrogate is written as a 3-byte sequence.

function byteLength(text) {
    var length = 0;
    for (var i = 0; i < text.length; ++i) {
        var code = text.charCodeAt(i);
        if (code === 0)
            break;
        if (code < 0x80) {
            length += 1;
        } else if (code < 0x800) {
            length += 2;
        } else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length &&
                   text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

// Writes `text` into the Uint8Array `bytes` at `position`; answers the position after it.
function write(text, bytes, position) {
    for (var i = 0; i < text.length; ++i) {
        var code = text.charCodeAt(i);
        if (code === 0)
            break;
        if (code < 0x80) {
            bytes[position++] = code;
        } else if (code < 0x800) {
            bytes[position++] = 0xc0 | (code >> 6);
            bytes[position++] = 0x80 | (code & 63);
        } else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length &&
                   text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
            var point = 0x10000 + ((code - 0xd800) << 10) + (text.charCodeAt(++i) - 0xdc00);
            bytes[position++] = 0xf0 | (point >> 18);
            bytes[position++] = 0x80 | ((point >> 12) & 63);
            bytes[position++] = 0x80 | ((point >> 6) & 63);
            bytes[position++] = 0x80 | (point & 63);
        } else {
            bytes[position++] = 0xe0 | (code >> 12);
            bytes[position++] = 0x80 | ((code >> 6) & 63);
            bytes[position++] = 0x80 | (code & 63);
        }
    }
    return position;
}

// 32-bit words that a NUL-terminated string takes in a command buffer.
function wordCount(text) {
    return ((byteLength(text) + 1) + 3) >> 2;
}

exports.byteLength = byteLength;
exports.write = write;
exports.wordCount = wordCount;
