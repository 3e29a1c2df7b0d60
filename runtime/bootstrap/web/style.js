'use strict';
// Per-element style objects: the few CSS properties games set, the callbacks that tell the
// element about size, position and transform changes, and the layout accumulation used to
// place native input boxes.
var color = require('shared/color');

var VERTICAL_ALIGN = {top: 0, bottom: 1, middle: 2};

function toInteger(value) {
    var number = parseInt(value, 10);
    return isNaN(number) ? 0 : number;
}

function Style(element) {
    Object.defineProperty(this, '$element', {value: element, writable: true});
    Object.defineProperty(this, '$values', {
        value: {
            width: 0, height: 0, left: null, right: null, top: null, bottom: null,
            paddingLeft: 0, paddingBottom: 0, transform: '', color: '', verticalAlign: 'top'
        }
    });
    Object.defineProperty(this, '$layout', {
        value: {scaleX: 1, scaleY: 1, translateX: 0, translateY: 0, verticalAlignCode: 0, parsedColor: 0}
    });
    // The screen canvas reads and writes its style box through the runtime.
    Object.defineProperty(this, '$screen', {value: null, writable: true});
    this['transform-origin'] = '';
}

function notify(style, callback, value) {
    var element = style.$element;
    if (element && typeof element[callback] === 'function')
        element[callback](value);
}

function sizeProperty(name, callback, screenGetter) {
    Object.defineProperty(Style.prototype, name, {
        enumerable: true,
        get: function () {
            if (this.$screen && screenGetter)
                return String(this.$screen[screenGetter]());
            var value = this.$values[name];
            return value === null ? '' : String(value);
        },
        set: function (value) {
            var number = toInteger(value);
            if (this.$values[name] === number)
                return;
            this.$values[name] = number;
            if (callback)
                notify(this, callback, number);
        }
    });
}

sizeProperty('width', 'onWidthChanged', 'width');
sizeProperty('height', 'onHeightChanged', 'height');
sizeProperty('left', 'onLeftChanged');
sizeProperty('top', 'onTopChanged');
sizeProperty('right');
sizeProperty('bottom');
sizeProperty('paddingLeft');
sizeProperty('paddingBottom');

function numbersOf(text) {
    var open = text.indexOf('(');
    return text.slice(open + 1).replace(')', '').split(',').map(function (part) {
        return parseFloat(part);
    });
}

Object.defineProperty(Style.prototype, 'transform', {
    enumerable: true,
    get: function () { return this.$values.transform; },
    set: function (value) {
        var text = String(value);
        if (text === this.$values.transform)
            return;
        this.$values.transform = text;
        notify(this, 'onTransformChanged', text);
        var layout = this.$layout;
        if (text.indexOf('matrix') === 0) {
            var m = numbersOf(text);
            layout.scaleX = m[0];
            layout.scaleY = m[3];
            layout.translateX = m[4];
            layout.translateY = m[5];
        } else if (text.indexOf('scale') === 0) {
            var s = numbersOf(text);
            layout.scaleX = s[0];
            layout.scaleY = s[1];
            layout.translateX = 0;
            layout.translateY = 0;
        }
    }
});

Object.defineProperty(Style.prototype, 'color', {
    enumerable: true,
    get: function () { return this.$values.color; },
    set: function (value) {
        var text = String(value);
        if (text === this.$values.color)
            return;
        this.$values.color = text;
        this.$layout.parsedColor = color.parseColorString(text);
    }
});

Object.defineProperty(Style.prototype, 'verticalAlign', {
    enumerable: true,
    get: function () { return this.$values.verticalAlign; },
    set: function (value) {
        this.$values.verticalAlign = value;
        this.$layout.verticalAlignCode = Object.prototype.hasOwnProperty.call(VERTICAL_ALIGN, value) &&
            value !== 'top' ? VERTICAL_ALIGN[value] : 0;
    }
});

Style.prototype.getVerticalAlignType = function () {
    return this.$layout.verticalAlignCode;
};

Style.prototype.parsedColor = function () {
    return this.$layout.parsedColor;
};

function numberValue(style, name) {
    var value = style.$values[name];
    return value === null ? null : value;
}

// Scales and offsets `point` ({x, y, scaleX, scaleY}) by this style and those of the
// element's ancestors.
Style.prototype.accumulateLayout = function (point) {
    var style = this;
    while (style) {
        var layout = style.$layout;
        point.x *= layout.scaleX;
        point.y *= layout.scaleY;
        point.scaleX *= layout.scaleX;
        point.scaleY *= layout.scaleY;
        var parent = style.$element ? style.$element.parentNode : null;
        var parentStyle = parent && parent.style instanceof Style ? parent.style : null;
        var parentWidth = parentStyle ? toInteger(parentStyle.width) : 0;
        var parentHeight = parentStyle ? toInteger(parentStyle.height) : 0;
        var width = toInteger(style.width), height = toInteger(style.height);
        var left = numberValue(style, 'left'), right = numberValue(style, 'right');
        var top = numberValue(style, 'top'), bottom = numberValue(style, 'bottom');
        var offsetX = left !== null ? left : right !== null ? parentWidth - width * point.scaleX - right : 0;
        var offsetY = top !== null ? top : bottom !== null ? parentHeight - height * point.scaleY - bottom : 0;
        point.x += offsetX + layout.translateX;
        point.y += offsetY + layout.translateY;
        style = parentStyle;
    }
    return point;
};

// The element's style, made the first time the element is handed out.
function ensureStyle(element) {
    if (element && typeof element === 'object' && !(element.style instanceof Style))
        element.style = new Style(element);
    return element;
}

exports.Style = Style;
exports.ensureStyle = ensureStyle;
