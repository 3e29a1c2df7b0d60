'use strict';
// The node lists that document queries answer.
var ensureStyle = require('web/style').ensureStyle;

function NodeList() {
    this.length = 0;
}

NodeList.prototype.item = function (index) {
    return index >= 0 && index < this.length ? this[index] : null;
};

NodeList.prototype.nativePushNode = function (node) {
    this[this.length] = node;
    this.length += 1;
};

function fromArray(nodes) {
    var list = new NodeList();
    if (nodes && typeof nodes.length === 'number') {
        for (var i = 0; i < nodes.length; ++i)
            list.nativePushNode(ensureStyle(nodes[i]));
    }
    return list;
}

exports.NodeList = NodeList;
exports.fromArray = fromArray;
