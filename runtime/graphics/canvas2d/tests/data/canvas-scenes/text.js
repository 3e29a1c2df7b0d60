// Text measured and drawn: measureText widths of Arial at several sizes and styles and of a
// CJK string, the ink box of a text for each alignment and baseline, and how many pixels of
// an emoji are coloured. makeCanvas(width, height) gives a new canvas.
function measureText(makeCanvas) {
    var result = {widths: [], ink: [], emojiColourPixels: 0, emojiColourPixelsSans: 0};
    var ctx = makeCanvas(8, 8).getContext('2d');
    var fonts = ['10px Arial', '16px Arial', '24px Arial', '40px Arial', 'bold 24px Arial', 'italic 24px Arial',
                 'bold italic 16px Arial'];
    var texts = ['Hello, World', 'The quick brown fox jumps', 'iiiWWW 0123'];
    fonts.forEach(function (font) {
        texts.forEach(function (text) {
            ctx.font = font;
            result.widths.push({font: font, text: text, width: ctx.measureText(text).width});
        });
    });
    // The generic families resolve as a browser resolves them on the same machine.
    ['20px sans-serif', '20px serif', '20px monospace', 'bold 16px sans-serif'].forEach(function (font) {
        ctx.font = font;
        result.widths.push({font: font, text: texts[0], width: ctx.measureText(texts[0]).width});
    });
    // ASCII whitespace measures as spaces.
    ctx.font = '20px Arial';
    result.widths.push({font: '20px Arial', text: 'a\tb\nc\rd\fe', width: ctx.measureText('a\tb\nc\rd\fe').width});
    ctx.font = '24px Arial';
    var cjk = '\u4f60\u597d\u4e16\u754c\uff0c\u4e2d\u6587';
    result.widths.push({font: '24px Arial', text: cjk, width: ctx.measureText(cjk).width});

    // The box of pixels at least half covered, or null when nothing was drawn.
    function inkBox(canvas, width, height) {
        var data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
        var box = null;
        for (var y = 0; y < height; ++y) {
            for (var x = 0; x < width; ++x) {
                if (data[(y * width + x) * 4 + 3] < 128)
                    continue;
                if (!box)
                    box = {left: x, top: y, right: x, bottom: y};
                box.left = Math.min(box.left, x);
                box.right = Math.max(box.right, x);
                box.top = Math.min(box.top, y);
                box.bottom = Math.max(box.bottom, y);
            }
        }
        return box;
    }
    // A wide line width must not move filled text.
    function ink(align, baseline, lineWidth) {
        var canvas = makeCanvas(200, 64);
        var c = canvas.getContext('2d');
        c.font = '20px Arial';
        c.textAlign = align;
        c.textBaseline = baseline;
        c.lineWidth = lineWidth;
        c.fillStyle = '#000000';
        c.fillText('Hxg', 100, 32);
        result.ink.push({align: align, baseline: baseline, lineWidth: lineWidth, box: inkBox(canvas, 200, 64)});
    }
    ['left', 'center', 'right'].forEach(function (align) {
        ['top', 'middle', 'alphabetic'].forEach(function (baseline) {
            ink(align, baseline, 1);
        });
    });
    ink('left', 'alphabetic', 8);
    ink('right', 'top', 8);

    // An emoji is drawn in colour whatever the family, the default sans-serif included.
    function emojiColourPixels(font) {
        var emoji = makeCanvas(64, 64);
        var e = emoji.getContext('2d');
        e.font = font;
        e.textBaseline = 'top';
        e.fillStyle = '#000000';
        e.fillText('\ud83d\ude00', 8, 8);
        var pixels = e.getImageData(0, 0, 64, 64).data;
        var count = 0;
        for (var i = 0; i < pixels.length; i += 4) {
            var high = Math.max(pixels[i], pixels[i + 1], pixels[i + 2]);
            var low = Math.min(pixels[i], pixels[i + 1], pixels[i + 2]);
            if (pixels[i + 3] > 128 && high - low > 64)
                ++count;
        }
        return count;
    }
    result.emojiColourPixels = emojiColourPixels('32px Arial');
    result.emojiColourPixelsSans = emojiColourPixels('32px sans-serif');
    return result;
}
