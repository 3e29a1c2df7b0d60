'use strict';
// Script elements as games use them: shaders and data kept in elements of other types stay in
// the document with their text and never run; a script the page creates has run by the time
// its onload fires, and one that cannot be loaded fires error, never load.
conformance.section('scripts', function (line, done) {
    var shader = document.getElementById('vertex-shader');
    line('shader type=' + shader.getAttribute('type') + ' text=' + shader.text.trim());
    var data = JSON.parse(document.getElementById('level-data').text);
    line('json level=' + data.level + ' name=' + data.name);

    function create(source, next) {
        var element = document.createElement('script');
        element.onload = function () {
            line(source + ' load ran=' + (window.createdScriptRan === true));
            next();
        };
        element.onerror = function () {
            line(source + ' error');
            next();
        };
        element.src = source;
        document.body.appendChild(element);
    }
    create('created.js', function () {
        create('missing.js', done);
    });
});
