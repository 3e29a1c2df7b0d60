exports.name = 'a/c';
