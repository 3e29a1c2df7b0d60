'use strict';
// The installer of timers, animation frames and Promise. Loading it also sets up the console
// fallback and the WebGL and Canvas 2D glue, in that order.
require('shared/console');
require('shared/webgl');
require('shared/canvas2d');
var native = require('shared/native');
var functions = require('shared/timerFunctions');

function install(target) {
    target.requestAnimationFrame = functions.requestAnimationFrame;
    target.cancelAnimationFrame = functions.cancelAnimationFrame;
    target.setTimeout = functions.setTimeout;
    target.setInterval = functions.setInterval;
    target.clearTimeout = functions.clearTimeout;
    target.clearInterval = functions.clearInterval;
    if (native.jsengine === 'jsc')
        target.Promise = require('shared/promise');
}

exports.install = install;
