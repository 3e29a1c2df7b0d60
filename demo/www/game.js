// The demo game: a spinning triangle over a background whose colour changes slowly, drawn
// with WebGL every frame.
(function () {
    'use strict';
    var canvas = document.getElementById('game');
    var gl = canvas.getContext('webgl') || canvas.getContext('experimental-webgl');
    console.log('demo: started, webgl ' + (gl ? 'yes' : 'no'));
    if (!gl) {
        return;
    }

    function compile(type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
            console.error('demo: shader: ' + gl.getShaderInfoLog(shader));
        }
        return shader;
    }

    var program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER,
        'attribute vec2 position;\n' +
        'attribute vec3 colour;\n' +
        'uniform float angle;\n' +
        'uniform vec2 aspect;\n' +
        'varying vec3 vColour;\n' +
        'void main() {\n' +
        '  float c = cos(angle), s = sin(angle);\n' +
        '  vec2 p = vec2(c * position.x - s * position.y, s * position.x + c * position.y);\n' +
        '  gl_Position = vec4(p * aspect, 0.0, 1.0);\n' +
        '  vColour = colour;\n' +
        '}\n'));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER,
        'precision mediump float;\n' +
        'varying vec3 vColour;\n' +
        'void main() { gl_FragColor = vec4(vColour, 1.0); }\n'));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        console.error('demo: program: ' + gl.getProgramInfoLog(program));
    }

    var vertices = new Float32Array([
        0.0, 0.7, 1.0, 0.3, 0.3,
        -0.6, -0.4, 0.3, 1.0, 0.3,
        0.6, -0.4, 0.3, 0.3, 1.0
    ]);
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.STATIC_DRAW);
    var position = gl.getAttribLocation(program, 'position');
    var colour = gl.getAttribLocation(program, 'colour');
    var angle = gl.getUniformLocation(program, 'angle');
    var aspect = gl.getUniformLocation(program, 'aspect');

    var start = Date.now();
    function frame() {
        var t = (Date.now() - start) / 1000;
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.clearColor(0.1, 0.3 + 0.2 * Math.sin(t), 0.6, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.useProgram(program);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(position);
        gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 20, 0);
        gl.enableVertexAttribArray(colour);
        gl.vertexAttribPointer(colour, 3, gl.FLOAT, false, 20, 8);
        gl.uniform1f(angle, t);
        gl.uniform2f(aspect, Math.min(1, canvas.height / canvas.width), Math.min(1, canvas.width / canvas.height));
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
})();
