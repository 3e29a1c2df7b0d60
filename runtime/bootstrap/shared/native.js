'use strict';
// The runtime object as it was when the layer started: the mini-game layer deletes the
// global at launch, and every module goes on reaching it through here.
module.exports = tolvan_native;
