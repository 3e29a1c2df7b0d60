'use strict';
// ExternalInterface: messages between the game and the native handlers of the host.
var native = require('shared/native');
var global = require('shared/global');

var ExternalInterface = {
    call: function (name, value) {
        native.sendInfoToPlugin(JSON.stringify({functionName: name, value: value}));
    },
    addCallback: function (name, callback) {
        var tolvan = global.tolvan;
        if (tolvan && tolvan.ExternalInterface && typeof tolvan.ExternalInterface.addCallback === 'function')
            tolvan.ExternalInterface.addCallback(name, callback);
    }
};

// A message from a native handler: {"functionName", "value"} as JSON text.
function invokeCallback(message) {
    if (global.tolvan !== undefined) {
        native.receivedPluginInfo(message);
        return;
    }
    var parsed = JSON.parse(message);
    var name = parsed.functionName;
    if (typeof global[name] === 'function')
        global[name](parsed.value);
    else
        console.error('window["' + name + '"] is undefined!');
}

exports.ExternalInterface = ExternalInterface;
exports.invokeCallback = invokeCallback;
