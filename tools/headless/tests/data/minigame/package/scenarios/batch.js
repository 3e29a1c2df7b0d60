// The screen canvas on the batched GL path (run with the option nativeGLBatch): its context
// writes the batch stream, and its queries answer with the script's own objects.
var report = require('../report');

var screen = wx.createCanvas();
var gl = screen.getContext('webgl');
var buffer = gl.createBuffer();
var texture = gl.createTexture();
report.line('batch object', typeof buffer.nid);
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bindTexture(gl.TEXTURE_2D, texture);
report.line('bound', [gl.getParameter(gl.ARRAY_BUFFER_BINDING) === buffer,
                      gl.getParameter(gl.TEXTURE_BINDING_2D) === texture,
                      gl.getParameter(gl.CURRENT_PROGRAM)]);
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
var pixel = new Uint8Array(4);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
report.line('cleared', Array.prototype.slice.call(pixel));
// A canvas has one context: asked again, it answers for its own kind and null for the other.
var offscreen = wx.createCanvas();
var context2d = offscreen.getContext('2d');
report.line('one context per canvas', [screen.getContext('2d'), screen.getContext('webgl') === gl,
                                       offscreen.getContext('webgl'), offscreen.getContext('2d') === context2d]);
report.done();
