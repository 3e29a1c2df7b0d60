// A small WebGL 1.0 scene: a cleared background, a triangle with per-vertex colours, a quad
// textured with a 4x4 checker (nearest filtering), and a half-transparent quad blended over
// both. The same function draws in a browser and in the runtime.
function drawScene(gl) {
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
    }
    function program(vs, fs) {
        var p = gl.createProgram();
        gl.attachShader(p, shader(gl.VERTEX_SHADER || 0x8B31, vs));
        gl.attachShader(p, shader(gl.FRAGMENT_SHADER || 0x8B30, fs));
        gl.linkProgram(p);
        return p;
    }
    var ARRAY_BUFFER = 0x8892, STATIC_DRAW = 0x88E4, FLOAT = 0x1406, TEXTURE_2D = 0x0DE1;

    gl.viewport(0, 0, 64, 64);
    gl.clearColor(0.1, 0.2, 0.3, 1.0);
    gl.clear(0x4000);

    var colored = program(
        'attribute vec2 a_pos; attribute vec3 a_color; varying vec3 v_color;' +
        'void main() { v_color = a_color; gl_Position = vec4(a_pos, 0.0, 1.0); }',
        'precision mediump float; varying vec3 v_color; uniform float u_alpha;' +
        'void main() { gl_FragColor = vec4(v_color, u_alpha); }');
    var triangle = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, triangle);
    gl.bufferData(ARRAY_BUFFER, new Float32Array([
        -0.9, -0.9, 1, 0, 0,
         0.1, -0.9, 0, 1, 0,
        -0.9,  0.1, 0, 0, 1]), STATIC_DRAW);
    gl.useProgram(colored);
    var pos = gl.getAttribLocation(colored, 'a_pos');
    var color = gl.getAttribLocation(colored, 'a_color');
    gl.enableVertexAttribArray(pos);
    gl.enableVertexAttribArray(color);
    gl.vertexAttribPointer(pos, 2, FLOAT, false, 20, 0);
    gl.vertexAttribPointer(color, 3, FLOAT, false, 20, 8);
    gl.uniform1f(gl.getUniformLocation(colored, 'u_alpha'), 1.0);
    gl.drawArrays(4, 0, 3);
    gl.disableVertexAttribArray(color);

    var textured = program(
        'attribute vec2 a_pos; varying vec2 v_uv;' +
        'void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos * 0.4 + vec2(0.5, 0.5), 0.0, 1.0); }',
        'precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex;' +
        'void main() { gl_FragColor = texture2D(u_tex, v_uv); }');
    var checker = new Uint8Array(4 * 4 * 4);
    for (var i = 0; i < 16; ++i) {
        var on = ((i % 4) + Math.floor(i / 4)) % 2 === 0;
        checker.set(on ? [255, 255, 0, 255] : [128, 0, 128, 255], i * 4);
    }
    var texture = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, texture);
    gl.texImage2D(TEXTURE_2D, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, checker);
    gl.texParameteri(TEXTURE_2D, 0x2801, 0x2600);
    gl.texParameteri(TEXTURE_2D, 0x2800, 0x2600);
    gl.texParameteri(TEXTURE_2D, 0x2802, 0x812F);
    gl.texParameteri(TEXTURE_2D, 0x2803, 0x812F);
    var quad = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, quad);
    gl.bufferData(ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), STATIC_DRAW);
    gl.useProgram(textured);
    var tpos = gl.getAttribLocation(textured, 'a_pos');
    gl.enableVertexAttribArray(tpos);
    gl.vertexAttribPointer(tpos, 2, FLOAT, false, 0, 0);
    gl.uniform1i(gl.getUniformLocation(textured, 'u_tex'), 0);
    gl.drawArrays(5, 0, 4);

    // Half-transparent white over the middle; the destination keeps its alpha of 1.
    var overlay = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, overlay);
    gl.bufferData(ARRAY_BUFFER, new Float32Array([
        -0.5, -0.25, 1, 1, 1,   0.75, -0.25, 1, 1, 1,   -0.5, 0.25, 1, 1, 1,   0.75, 0.25, 1, 1, 1]), STATIC_DRAW);
    gl.useProgram(colored);
    gl.enableVertexAttribArray(pos);
    gl.enableVertexAttribArray(color);
    gl.vertexAttribPointer(pos, 2, FLOAT, false, 20, 0);
    gl.vertexAttribPointer(color, 3, FLOAT, false, 20, 8);
    gl.uniform1f(gl.getUniformLocation(colored, 'u_alpha'), 0.5);
    gl.enable(0x0BE2);
    gl.blendFuncSeparate(0x0302, 0x0303, 0, 1);
    gl.drawArrays(5, 0, 4);
    gl.disable(0x0BE2);
}
