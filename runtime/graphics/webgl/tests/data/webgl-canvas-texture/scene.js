// Offscreen WebGL canvases as texture sources, drawn into the four quarters of the screen:
//   top left     texImage2D from a 16x16 canvas of four coloured quarters;
//   top right    the same canvas by texSubImage2D at (8, 4) into a 32x32 grey texture;
//   bottom left  a canvas resized after its script bound a 2x2 texture and then a cube map:
//                its draw after the resize must still sample that 2x2 texture;
//   bottom right the resized canvas drawn again, tinted, after it served as a source: its
//                own binding must have survived the copy.
// No flip, no premultiply: the first row of each texture is the source canvas's top row.
var TEXTURE_2D = 0x0DE1, TEXTURE_CUBE_MAP = 0x8513, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;
var ARRAY_BUFFER = 0x8892, STATIC_DRAW = 0x88E4, FLOAT = 0x1406, TRIANGLE_STRIP = 5;
var COLOR_BUFFER_BIT = 0x4000, SCISSOR_TEST = 0x0C11;

function texturedQuad(gl) {
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(0x8B31,
        'attribute vec2 a_pos; varying vec2 v_uv;' +
        'void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos, 0.0, 1.0); }'));
    gl.attachShader(program, shader(0x8B30,
        'precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex; uniform vec4 u_tint;' +
        'void main() { gl_FragColor = texture2D(u_tex, v_uv) * u_tint; }'));
    gl.linkProgram(program);
    var buffer = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, buffer);
    gl.bufferData(ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), STATIC_DRAW);
    var pos = gl.getAttribLocation(program, 'a_pos');
    var tint = gl.getUniformLocation(program, 'u_tint');
    gl.useProgram(program);
    gl.uniform1i(gl.getUniformLocation(program, 'u_tex'), 0);
    // Draws the texture bound on unit 0 over the viewport.
    return function (r, g, b) {
        gl.useProgram(program);
        gl.bindBuffer(ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(pos);
        gl.vertexAttribPointer(pos, 2, FLOAT, false, 0, 0);
        gl.uniform4f(tint, r, g, b, 1);
        gl.drawArrays(TRIANGLE_STRIP, 0, 4);
    };
}

function nearest(gl) {
    gl.texParameteri(TEXTURE_2D, 0x2801, 0x2600);
    gl.texParameteri(TEXTURE_2D, 0x2800, 0x2600);
    gl.texParameteri(TEXTURE_2D, 0x2802, 0x812F);
    gl.texParameteri(TEXTURE_2D, 0x2803, 0x812F);
}

function newTexture(gl) {
    var texture = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, texture);
    nearest(gl);
    return texture;
}

function setupScene(gl, makeCanvas) {
    var scene = {gl: gl, draw: texturedQuad(gl)};

    scene.quarters = makeCanvas(16, 16);
    scene.quartersGl = scene.quarters.getContext('webgl', {antialias: false, preserveDrawingBuffer: true});

    scene.resized = makeCanvas(8, 8);
    var rgl = scene.resized.getContext('webgl', {antialias: false, preserveDrawingBuffer: true});
    scene.resizedGl = rgl;
    scene.resizedDraw = texturedQuad(rgl);
    newTexture(rgl);
    rgl.texImage2D(TEXTURE_2D, 0, RGBA, 2, 2, 0, RGBA, UNSIGNED_BYTE, new Uint8Array([
        255, 0, 0, 255,   0, 255, 0, 255,
        0, 0, 255, 255,   255, 255, 0, 255]));
    rgl.bindTexture(TEXTURE_CUBE_MAP, rgl.createTexture());
    scene.resized.width = 16;
    scene.resized.height = 16;

    scene.whole = newTexture(gl);
    scene.part = newTexture(gl);
    var grey = new Uint8Array(32 * 32 * 4);
    for (var i = 0; i < grey.length; ++i)
        grey[i] = i % 4 === 3 ? 255 : 128;
    gl.texImage2D(TEXTURE_2D, 0, RGBA, 32, 32, 0, RGBA, UNSIGNED_BYTE, grey);
    scene.first = newTexture(gl);
    scene.second = newTexture(gl);
    return scene;
}

function drawQuarters(q) {
    q.enable(SCISSOR_TEST);
    var boxes = [[0, 8, 1, 0, 0], [8, 8, 0, 1, 0], [0, 0, 0, 0, 1], [8, 0, 1, 1, 1]];
    boxes.forEach(function (box) {
        q.scissor(box[0], box[1], 8, 8);
        q.clearColor(box[2], box[3], box[4], 1);
        q.clear(COLOR_BUFFER_BIT);
    });
    q.disable(SCISSOR_TEST);
}

function drawScene(scene) {
    var gl = scene.gl, rgl = scene.resizedGl;
    drawQuarters(scene.quartersGl);
    rgl.viewport(0, 0, 16, 16);
    scene.resizedDraw(1, 1, 1);

    gl.clearColor(0, 0, 0, 1);
    gl.clear(COLOR_BUFFER_BIT);
    gl.activeTexture(0x84C0);

    gl.bindTexture(TEXTURE_2D, scene.whole);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, RGBA, UNSIGNED_BYTE, scene.quarters);
    gl.viewport(0, 32, 32, 32);
    scene.draw(1, 1, 1);

    gl.bindTexture(TEXTURE_2D, scene.part);
    gl.texSubImage2D(TEXTURE_2D, 0, 8, 4, RGBA, UNSIGNED_BYTE, scene.quarters);
    gl.viewport(32, 32, 32, 32);
    scene.draw(1, 1, 1);

    gl.bindTexture(TEXTURE_2D, scene.first);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, RGBA, UNSIGNED_BYTE, scene.resized);
    gl.viewport(0, 0, 32, 32);
    scene.draw(1, 1, 1);

    scene.resizedDraw(0.5, 1, 1);
    gl.bindTexture(TEXTURE_2D, scene.second);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, RGBA, UNSIGNED_BYTE, scene.resized);
    gl.viewport(32, 0, 32, 32);
    scene.draw(1, 1, 1);
}
