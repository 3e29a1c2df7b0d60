// The demo game, a tap race: a tap starts a ten-second round and every tap in it scores one;
// the best round is kept in localStorage. The canvas fills the window at its pixel ratio and
// follows its size. Each frame draws a WebGL scene (a spinning triangle that kicks on a tap and
// a ring where each touch landed) under a HUD drawn with Canvas 2D (score, best, time left and
// the account's state), and every tap plays a short sound.
(function () {
    'use strict';
    var BEST_KEY = 'tolvan-demo.best';
    var ROUND_MS = 10000;
    var RING_MS = 600;
    var HUD_POINTS = 48;

    var canvas = document.getElementById('game');

    // Canvas pixels follow the window and its pixel ratio; its box is the window, in points.
    var ratio = 1;
    function fitToWindow() {
        ratio = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
        var width = Math.max(1, window.innerWidth | 0), height = Math.max(1, window.innerHeight | 0);
        canvas.style.width = width + 'px';
        canvas.style.height = height + 'px';
        canvas.width = Math.round(width * ratio);
        canvas.height = Math.round(height * ratio);
        hudDirty = true;
    }
    var hudDirty = true;
    fitToWindow();
    window.addEventListener('resize', fitToWindow);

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

    function link(vertex, fragment) {
        var program = gl.createProgram();
        gl.attachShader(program, compile(gl.VERTEX_SHADER, vertex));
        gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment));
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
            console.error('demo: program: ' + gl.getProgramInfoLog(program));
        }
        return program;
    }

    function locations(program, attributes, uniforms) {
        var found = {program: program};
        attributes.forEach(function (name) { found[name] = gl.getAttribLocation(program, name); });
        uniforms.forEach(function (name) { found[name] = gl.getUniformLocation(program, name); });
        return found;
    }

    function staticBuffer(values) {
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(values), gl.STATIC_DRAW);
        return buffer;
    }

    // The triangle: rotated, scaled and kept round on any window shape.
    var triangle = locations(link(
        'attribute vec2 position;\n' +
        'attribute vec3 colour;\n' +
        'uniform float angle;\n' +
        'uniform float scale;\n' +
        'uniform vec2 aspect;\n' +
        'varying vec3 vColour;\n' +
        'void main() {\n' +
        '  float c = cos(angle), s = sin(angle);\n' +
        '  vec2 p = vec2(c * position.x - s * position.y, s * position.x + c * position.y);\n' +
        '  gl_Position = vec4(p * scale * aspect, 0.0, 1.0);\n' +
        '  vColour = colour;\n' +
        '}\n',
        'precision mediump float;\n' +
        'varying vec3 vColour;\n' +
        'void main() { gl_FragColor = vec4(vColour, 1.0); }\n'),
        ['position', 'colour'], ['angle', 'scale', 'aspect']);
    var triangleBuffer = staticBuffer([
        0.0, 0.7, 1.0, 0.3, 0.3,
        -0.6, -0.4, 0.3, 1.0, 0.3,
        0.6, -0.4, 0.3, 0.3, 1.0
    ]);

    // A unit quad (0..1) placed in canvas pixels: the touch rings and the HUD.
    var quadBuffer = staticBuffer([0, 0, 1, 0, 0, 1, 1, 1]);
    var quadVertex =
        'attribute vec2 corner;\n' +
        'uniform vec4 box;\n' + // x, y, width, height in canvas pixels, from the top left
        'uniform vec2 screen;\n' +
        'varying vec2 vUv;\n' +
        'void main() {\n' +
        '  vec2 p = box.xy + corner * box.zw;\n' +
        '  gl_Position = vec4(p.x / screen.x * 2.0 - 1.0, 1.0 - p.y / screen.y * 2.0, 0.0, 1.0);\n' +
        '  vUv = corner;\n' +
        '}\n';
    var ring = locations(link(quadVertex,
        'precision mediump float;\n' +
        'varying vec2 vUv;\n' +
        'uniform float fade;\n' +
        'void main() {\n' +
        '  float d = length(vUv - 0.5) * 2.0;\n' +
        '  float edge = smoothstep(0.72, 0.8, d) * (1.0 - smoothstep(0.92, 1.0, d));\n' +
        '  gl_FragColor = vec4(1.0, 0.95, 0.6, edge * fade);\n' +
        '}\n'), ['corner'], ['box', 'screen', 'fade']);
    var hud = locations(link(quadVertex,
        'precision mediump float;\n' +
        'varying vec2 vUv;\n' +
        'uniform sampler2D image;\n' +
        'void main() { gl_FragColor = texture2D(image, vUv); }\n'), ['corner'], ['box', 'screen', 'image']);

    // The HUD is drawn with Canvas 2D only when its text changes, then copied into a texture.
    var hudCanvas = document.createElement('canvas');
    var hudContext = hudCanvas.getContext('2d');
    var hudTexture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, hudTexture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    var hudText = '';

    function readBest() {
        var stored = parseInt(window.localStorage.getItem(BEST_KEY), 10);
        return isNaN(stored) || stored < 0 ? 0 : stored;
    }

    var best = readBest();
    var score = 0;
    var roundEnds = 0;
    var kick = 0;
    var rings = [];
    var account = 'not logged in';
    // The account's state, told by the account script.
    window.demoAccountChanged = function (text) {
        account = String(text);
    };

    // A few players of the tap sound, taken in turn so that quick taps overlap; made on the
    // first tap, as browsers let a page's sound start only from a player's gesture.
    var sounds = [];
    var nextSound = 0;
    function playTap() {
        if (sounds.length === 0) {
            for (var i = 0; i < 4; ++i) {
                var sound = new Audio('tap.wav');
                sound.addEventListener('error', function () {
                    console.warn('demo: the tap sound cannot play');
                });
                sounds.push(sound);
            }
        }
        var player = sounds[nextSound];
        nextSound = (nextSound + 1) % sounds.length;
        player.currentTime = 0;
        player.play();
    }

    function tap(x, y, now) {
        if (now >= roundEnds) {
            score = 0;
            roundEnds = now + ROUND_MS;
        }
        score += 1;
        if (score > best) {
            best = score;
            window.localStorage.setItem(BEST_KEY, String(best));
        }
        kick = now;
        rings.push({x: x * ratio, y: y * ratio, start: now});
        playTap();
    }

    canvas.addEventListener('touchstart', function (event) {
        var now = Date.now();
        var touches = event.changedTouches || [];
        for (var t = 0; t < touches.length; ++t) {
            tap(touches[t].pageX, touches[t].pageY, now);
        }
    });

    function hudLine(now) {
        var left = now < roundEnds ? ((roundEnds - now) / 1000).toFixed(1) + ' s left' : 'tap to start a 10 s round';
        return 'Score ' + score + '    Best ' + best + '    ' + left + '|' + account;
    }

    function drawHud(now) {
        var text = hudLine(now);
        if (text === hudText && !hudDirty) {
            return;
        }
        hudText = text;
        hudDirty = false;
        var parts = text.split('|');
        var c = hudContext;
        var row = Math.round(HUD_POINTS * ratio), margin = 16 * ratio;
        var bold = 'bold ' + Math.round(20 * ratio) + 'px sans-serif', plain = Math.round(16 * ratio) + 'px sans-serif';
        // The account's state goes beside the score where both fit, else on a row of its own.
        c.font = bold;
        var needed = c.measureText(parts[0]).width + 3 * margin;
        c.font = plain;
        needed += c.measureText(parts[1]).width;
        var rows = needed > canvas.width ? 2 : 1;
        var width = canvas.width, height = rows * row;
        if (hudCanvas.width !== width || hudCanvas.height !== height) {
            hudCanvas.width = width;
            hudCanvas.height = height;
        }
        c.clearRect(0, 0, width, height);
        c.fillStyle = 'rgba(0, 0, 0, 0.55)';
        c.fillRect(0, 0, width, height);
        c.textBaseline = 'middle';
        c.font = bold;
        c.fillStyle = '#ffffff';
        c.textAlign = 'left';
        c.fillText(parts[0], margin, row / 2);
        c.font = plain;
        c.fillStyle = '#ffd966';
        c.textAlign = rows === 1 ? 'right' : 'left';
        c.fillText(parts[1], rows === 1 ? width - margin : margin, row * (rows - 0.5));
        gl.bindTexture(gl.TEXTURE_2D, hudTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, hudCanvas);
    }

    function useQuad(program, x, y, width, height) {
        gl.useProgram(program.program);
        gl.bindBuffer(gl.ARRAY_BUFFER, quadBuffer);
        gl.enableVertexAttribArray(program.corner);
        gl.vertexAttribPointer(program.corner, 2, gl.FLOAT, false, 8, 0);
        gl.uniform4f(program.box, x, y, width, height);
        gl.uniform2f(program.screen, canvas.width, canvas.height);
    }

    var start = Date.now();
    function frame() {
        var now = Date.now();
        var t = (now - start) / 1000;
        var width = canvas.width, height = canvas.height;
        gl.viewport(0, 0, width, height);
        gl.disable(gl.BLEND);
        gl.clearColor(0.1, 0.3 + 0.2 * Math.sin(t), 0.6, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);

        // The triangle, half the window's smaller side, a little bigger just after a tap.
        var since = (now - kick) / 1000;
        gl.useProgram(triangle.program);
        gl.bindBuffer(gl.ARRAY_BUFFER, triangleBuffer);
        gl.enableVertexAttribArray(triangle.position);
        gl.vertexAttribPointer(triangle.position, 2, gl.FLOAT, false, 20, 0);
        gl.enableVertexAttribArray(triangle.colour);
        gl.vertexAttribPointer(triangle.colour, 3, gl.FLOAT, false, 20, 8);
        gl.uniform1f(triangle.angle, t);
        gl.uniform1f(triangle.scale, 1 + (since < 0.25 ? 0.15 * (1 - since / 0.25) : 0));
        gl.uniform2f(triangle.aspect, Math.min(1, height / width), Math.min(1, width / height));
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        gl.disableVertexAttribArray(triangle.colour);

        gl.enable(gl.BLEND);
        gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
        rings = rings.filter(function (r) { return now - r.start < RING_MS; });
        rings.forEach(function (r) {
            var age = (now - r.start) / RING_MS;
            var radius = (20 + 50 * age) * ratio;
            useQuad(ring, r.x - radius, r.y - radius, radius * 2, radius * 2);
            gl.uniform1f(ring.fade, 1 - age);
            gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        });

        drawHud(now);
        useQuad(hud, 0, 0, width, hudCanvas.height);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, hudTexture);
        gl.uniform1i(hud.image, 0);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
})();
