// Does not compile: its requirer gets empty exports and goes on.
exports.value = ;
