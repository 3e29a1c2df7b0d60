// What the game's engine library brings: its ExternalInterface keeps the callbacks, and the
// runtime's messages ({"functionName","value"}) reach them through
// tolvan_native.receivedPluginInfo.
(function () {
    var callbacks = {};
    tolvan.ExternalInterface = {
        call: function (name, value) {
            tolvan_native.sendInfoToPlugin(JSON.stringify({functionName: name, value: value}));
        },
        addCallback: function (name, callback) { callbacks[name] = callback; }
    };
    tolvan_native.receivedPluginInfo = function (text) {
        var message = JSON.parse(text);
        if (callbacks[message.functionName])
            callbacks[message.functionName](message.value);
    };
})();
