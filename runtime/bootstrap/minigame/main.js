'use strict';
// The entry of the mini-game layer: it turns tolvan_native into the mini-game API `wx`,
// locks the global object down and starts the game package from the "launch" hook.
var modules = require('./modules');
var native = require('shared/native');
var global = require('shared/global');
var timers = require('shared/timers');
// Promise wants setTimeout when it loads, so the timers come before every module that uses it.
timers.install(global);
require('shared/encodeArgs');
var lockdown = require('./lockdown');
var protocol = require('./protocol');
var callbacks = require('./callbacks');
var hooks = require('./hooks');
var host = require('./host');

lockdown.install();
hooks.install();

var api = {};
[require('./system'), require('./canvas'), require('./keyboard'), host, require('./network'), require('./socket'),
 require('./storage'), require('./fileSystem'), require('./audio'), require('./device')].forEach(function (part) {
    part.install(api);
});
api.loadSubpackage = require('./subpackages').loadSubpackage;
api.customPromise = protocol.customPromise;
api.onCustomEvent = protocol.onCustomEvent;
api.offCustomEvent = protocol.offCustomEvent;

function launch() {
    // The game never sees the runtime object; the layer keeps its own reference.
    delete global.tolvan_native;
    if (global.tolvan_native !== undefined)
        global.tolvan_native = undefined;
    delete api.customPromise;
    delete api.onCustomEvent;
    delete api.offCustomEvent;
    callbacks.freezeReadOnly(api);
    global.GameGlobal = global;
    global.GameGlobal.sharedCanvas = host.getOpenDataContext().canvas;
    modules.requireAs('launcher', 'game.js');
    native.onResume();
}

native.launch = launch;
Object.defineProperty(global, 'env', {value: Object.freeze({USER_DATA_PATH: 'user://user'}), enumerable: true});
global.wx = api;
