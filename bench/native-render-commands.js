// What the display-list bench pages share: the command buffer written by hand, word by word, as
// the bootstrap's writer would (the ids of runtime/graphics/displaylist/node_commands.txt).
var words = new Uint32Array(4096);
var floats = new Float32Array(words.buffer);
var used = 2;
function put(values) {
    for (var i = 0; i < values.length; ++i)
        words[used++] = values[i];
}
function putFloat(value) {
    floats[used++] = value;
}
// Hands the commands written so far to the reader and starts the buffer again.
function send() {
    words[1] = used;
    tolvan_native.nrUpdate(words.subarray(0, used));
    used = 2;
}
