'use strict';
// The CSS colour parser of the canvas and style glue: text to a 32-bit colour 0xRRGGBBAA.

var NAMED = {
    aqua: [0, 255, 255, 255],
    black: [0, 0, 0, 255],
    blue: [0, 0, 255, 255],
    fuchsia: [255, 0, 255, 255],
    gray: [128, 128, 128, 255],
    green: [0, 128, 0, 255],
    lime: [0, 255, 0, 255],
    maroon: [128, 0, 0, 255],
    navy: [0, 0, 128, 255],
    olive: [128, 128, 0, 255],
    orange: [255, 165, 0, 255],
    purple: [128, 0, 128, 255],
    red: [255, 0, 0, 255],
    silver: [192, 192, 192, 255],
    teal: [0, 128, 128, 255],
    white: [255, 255, 255, 255],
    yellow: [255, 255, 0, 255]
};

var WHITE = 0xffffffff;

function pack(r, g, b, a) {
    return ((r & 255) * 16777216 + (g & 255) * 65536 + (b & 255) * 256 + (a & 255)) >>> 0;
}

function clamp(value, low, high) {
    return value < low ? low : value > high ? high : value;
}

function parseHex(digits) {
    if (!/^[0-9a-f]+$/.test(digits))
        return null;
    if (digits.length === 6)
        return (parseInt(digits, 16) * 256 + 255) >>> 0;
    if (digits.length === 8)
        return parseInt(digits, 16) >>> 0;
    if (digits.length === 3 || digits.length === 4) {
        var doubled = '';
        for (var i = 0; i < digits.length; ++i)
            doubled += digits[i] + digits[i];
        return digits.length === 3 ? (parseInt(doubled, 16) * 256 + 255) >>> 0 : parseInt(doubled, 16) >>> 0;
    }
    return null;
}

// The comma-separated values between the parentheses, white space removed.
function functionArguments(text) {
    var open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return null;
    return text.slice(open + 1, close).replace(/\s+/g, '').split(',');
}

function alphaByte(value) {
    if (value === undefined)
        return 255;
    var alpha = Number(value);
    if (isNaN(alpha))
        return null;
    return Math.floor(clamp(alpha, 0, 1) * 255);
}

function parseRgb(text) {
    var values = functionArguments(text);
    if (!values || values.length < 3)
        return null;
    var channels = [];
    for (var i = 0; i < 3; ++i) {
        var channel = Number(values[i]);
        if (values[i] === '' || isNaN(channel))
            return null;
        channels.push(Math.floor(clamp(channel, 0, 255)));
    }
    var alpha = alphaByte(values[3]);
    return alpha === null ? null : pack(channels[0], channels[1], channels[2], alpha);
}

function hueToChannel(p, q, t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1 / 2)
        return q;
    if (t < 2 / 3)
        return p + (q - p) * (2 / 3 - t) * 6;
    return p;
}

function percent(value) {
    if (typeof value !== 'string' || value.charAt(value.length - 1) !== '%')
        throw 'wrong format';
    var number = Number(value.slice(0, -1));
    if (isNaN(number))
        throw 'wrong format';
    return clamp(number, 0, 100) / 100;
}

function parseHsl(text) {
    var values = functionArguments(text);
    if (!values || values.length < 3)
        return null;
    var hue = Number(values[0]);
    if (isNaN(hue))
        return null;
    var h = clamp(hue, 0, 360) / 360;
    var s = percent(values[1]);
    var l = percent(values[2]);
    var r, g, b;
    if (s === 0) {
        r = g = b = l;
    } else {
        var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        var p = 2 * l - q;
        r = hueToChannel(p, q, h + 1 / 3);
        g = hueToChannel(p, q, h);
        b = hueToChannel(p, q, h - 1 / 3);
    }
    var alpha = alphaByte(values[3]);
    if (alpha === null)
        return null;
    return pack(Math.floor(r * 255), Math.floor(g * 255), Math.floor(b * 255), alpha);
}

function parse(text) {
    if (text.charAt(0) === '#')
        return parseHex(text.slice(1));
    if (text.indexOf('rgb(') === 0 || text.indexOf('rgba(') === 0)
        return parseRgb(text);
    if (text.indexOf('hsl(') === 0 || text.indexOf('hsla(') === 0)
        return parseHsl(text);
    var named = Object.prototype.hasOwnProperty.call(NAMED, text) ? NAMED[text] : null;
    return named ? pack(named[0], named[1], named[2], named[3]) : null;
}

// Colours parsed before, by their text: a game sets its few colours thousands of times a frame.
// Only good colours are kept, so a bad one is reported each time it is set.
var parsed = new Map();
var MAX_PARSED = 512;

function parseColorString(value) {
    if (typeof value === 'string') {
        var known = parsed.get(value);
        if (known !== undefined)
            return known;
    }
    var text = String(value).toLowerCase().trim();
    var color = null;
    try {
        color = parse(text);
    } catch (error) {
        var message = error instanceof Error ? error.message : String(error);
        console.error('parseColorString error: ' + text + ' (' + message + ')');
        color = null;
    }
    if (color === null) {
        console.warn('parseColorString failed: (' + text + ')');
        return WHITE;
    }
    if (typeof value === 'string') {
        if (parsed.size >= MAX_PARSED)
            parsed.clear();
        parsed.set(value, color);
    }
    return color;
}

exports.parseColorString = parseColorString;
