'use strict';
// The global object. The script engine hands it over on the runtime object, so no module
// depends on how `this` is bound where it runs.
var native = require('shared/native');

module.exports = native.global;
