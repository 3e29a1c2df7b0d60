// The browser layer's bootstrap: it turns tolvan_native into the window the entry page
// expects. This first version provides the global window and keeps the runtime's hooks
// callable.
'use strict';
var global = tolvan_native.global;
if (typeof global.window !== 'object') {
    global.window = global;
}
if (typeof tolvan_native.invokeCallback !== 'function') {
    tolvan_native.invokeCallback = function (message) {};
}
