exports.name = 'stage2/part';
