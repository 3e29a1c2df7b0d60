'use strict';
// The seam of the batched GL path: with tolvan_native.nativeGLBatch the batch writer installs
// its flush here, and the animation frame flushes the batch after its callbacks.

exports.flush = function () {};
