// The demo game: it clears its canvas to a colour that changes slowly, every frame.
(function () {
    'use strict';
    var canvas = document.getElementById('game');
    var gl = canvas.getContext('webgl') || canvas.getContext('experimental-webgl');
    console.log('demo: started, webgl ' + (gl ? 'yes' : 'no'));
    if (!gl) {
        return;
    }
    var start = Date.now();
    function frame() {
        var t = (Date.now() - start) / 1000;
        gl.clearColor(0.1, 0.3 + 0.2 * Math.sin(t), 0.6, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
})();
