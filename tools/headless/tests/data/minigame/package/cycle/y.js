var x = require('./x');
exports.seenFromY = x.early;
