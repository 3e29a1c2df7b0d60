'use strict';
// The conformance page's runner: each section script adds itself with conformance.section
// and calls done() when its lines are written; sections run one after another, in the
// order they were added, and the page ends with the line "conformance: done".
var conformance = (function () {
    var sections = [];
    function line(section, text) {
        console.log('conformance: ' + section + ': ' + text);
    }
    return {
        section: function (name, body) {
            sections.push({name: name, body: body});
        },
        run: function () {
            var index = 0;
            function next() {
                if (index >= sections.length) {
                    console.log('conformance: done');
                    return;
                }
                var section = sections[index++];
                section.body(function (text) { line(section.name, text); }, next);
            }
            next();
        }
    };
})();
