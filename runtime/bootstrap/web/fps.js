'use strict';
// The engine library's FPS display, replaced by one that writes to the runtime's on-screen
// log panel instead of drawing into the game.
var native = require('shared/native');
var global = require('shared/global');

var replaced = false;

function nothing() {}
function none() { return null; }
function no() { return false; }

function replaceFpsDisplay() {
    if (replaced)
        return;
    replaced = true;
    var tolvan = global.tolvan;
    if (!tolvan || typeof tolvan.FPSDisplay !== 'function' || typeof tolvan.DisplayObject !== 'function')
        return;
    var Base = tolvan.DisplayObject;
    var NativeFPSDisplay = function () {
        // Reflect.construct serves base classes written as functions and as classes alike.
        var display = Reflect.construct(Base, [], NativeFPSDisplay);
        display.fpsValue = 0;
        return display;
    };
    NativeFPSDisplay.prototype = Object.create(Base.prototype);
    NativeFPSDisplay.prototype.constructor = NativeFPSDisplay;
    var members = {
        updateInfo: function (text) { native.sendFpsLog(String(text), 0); },
        updateWarn: function (text) { native.sendFpsLog(String(text), 1); },
        updateError: function (text) { native.sendFpsLog(String(text), 2); },
        addFps: nothing,
        addLog: nothing,
        update: nothing,
        $doAddChild: none,
        $setParent: no,
        $setFlags: nothing,
        $propagateFlagsDown: nothing,
        $onAddToStage: nothing,
        $onRemoveFromStage: nothing,
        $getFilters: none,
        $hitTest: none,
        $getRenderNode: none,
        $hasFlags: no,
        dispatchEventWith: no
    };
    Object.keys(members).forEach(function (name) {
        NativeFPSDisplay.prototype[name] = members[name];
    });
    tolvan.FPSDisplay = NativeFPSDisplay;
}

exports.replaceFpsDisplay = replaceFpsDisplay;
