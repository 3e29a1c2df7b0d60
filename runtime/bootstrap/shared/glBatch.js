'use strict';
// The seam of the batched GL path (tolvan_native.nativeGLBatch): the layer's one GLBatch,
// which registers contexts under target ids, and the flush that the batch writer installs
// here and the animation frame calls after its callbacks.
var native = require('shared/native');

var batch = null;

function instance() {
    if (!batch)
        batch = new native.GLBatch();
    return batch;
}

// The target id under which the batch stream names `context`.
function targetId(context, isWebGL) {
    return instance().getContextBatchId(context, isWebGL);
}

exports.instance = instance;
exports.targetId = targetId;
exports.flush = function () {};
