exports.early = 'x early';
var y = require('./y');
exports.seen = y.seenFromY;
