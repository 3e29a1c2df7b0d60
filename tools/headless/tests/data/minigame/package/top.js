exports.name = 'top';
