// The mini-game layer's bootstrap: it turns tolvan_native into the mini-game API and
// starts the game from "launch". This first version keeps the runtime's hooks callable.
'use strict';
var runtime = tolvan_native;
if (typeof runtime.launch !== 'function') {
    runtime.launch = function () {};
}
if (typeof runtime.invokeCallback !== 'function') {
    runtime.invokeCallback = function (message) {};
}
