'use strict';
// The hooks the runtime calls on tolvan_native: ones that do nothing stand in until a script
// sets its own, so that a call never fails.
var native = require('shared/native');

function install() {
    if (typeof native.launch !== 'function') {
        native.launch = function () {};
    }
    if (typeof native.invokeCallback !== 'function') {
        native.invokeCallback = function (message) {};
    }
}

exports.install = install;
