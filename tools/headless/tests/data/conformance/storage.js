'use strict';
// localStorage enumerated as games read it back: key(i) below length, null past it.
conformance.section('storage', function (line, done) {
    localStorage.clear();
    localStorage.setItem('level', '3');
    localStorage.setItem('name', 'conformance');
    var keys = [];
    for (var i = 0; i < localStorage.length; i++)
        keys.push(localStorage.key(i));
    keys.sort();
    line('length=' + localStorage.length + ' keys=' + keys.join(',') + ' past=' + localStorage.key(localStorage.length));
    done();
});
