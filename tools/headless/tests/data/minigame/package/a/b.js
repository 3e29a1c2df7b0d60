exports.relative = require('./c').name;
exports.fromRoot = require('/top').name;
exports.up = require('../top.js').name;
