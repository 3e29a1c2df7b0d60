// Display-list command words written by hand, for the pages that build their stage without the
// bootstrap's writer: put(values) appends one command (numbers as ints, f(x) as a float),
// text(s) a string of one-byte characters, flush() hands the words to nrUpdate.
var words = new Uint32Array(8192);
var floats = new Float32Array(words.buffer);
var bytes = new Uint8Array(words.buffer);
var used = 2, commands = 0;

function put(values) {
    ++commands;
    for (var i = 0; i < values.length; ++i) {
        var v = values[i];
        if (typeof v === 'object')
            floats[used++] = v.f;
        else
            words[used++] = v;
    }
}
function f(value) { return {f: value}; }
function text(s) {
    var at = used * 4;
    for (var i = 0; i < s.length; ++i)
        bytes[at + i] = s.charCodeAt(i);
    bytes[at + s.length] = 0;
    used += Math.floor(s.length / 4) + 1;
}
function flush() {
    if (used === 2)
        return;
    words[0] = commands;
    words[1] = used;
    tolvan_native.nrUpdate(words.subarray(0, used));
    used = 2;
    commands = 0;
}
function addChild(parent, child) { put([3, parent.nativeId, child.nativeId, 0x7fffffff]); }
function place(node, x, y) { put([101, node.nativeId, f(x)]); put([102, node.nativeId, f(y)]); }
