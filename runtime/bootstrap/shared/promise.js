'use strict';
// The Promise of both layers: es6-promise (packed beside the layer at build time) with its job
// queue flushed by one 1 ms runtime timer, so reactions run in the next timer pass rather
// than as engine microtasks. Load this only after setTimeout is installed.

var timers = require('shared/timerFunctions');

var Promise = loadES6Promise();
Promise._setScheduler(function (flush) {
    timers.setTimeout(flush, 1);
});

module.exports = Promise;
