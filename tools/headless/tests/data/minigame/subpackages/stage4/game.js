// An entry that does not compile.
exports.value = ;
