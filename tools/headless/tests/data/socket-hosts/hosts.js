'use strict';
// Socket URLs whose hosts would write header lines of their own into the handshake, and valid
// ones, one after another; the port every tunnel of the proxy reaches comes in the query
// (port=N). Each row prints "hosts: <label> <outcome>": the error the constructor threw, or the
// events the socket heard. The first time the page then reloads itself with a socket open, and
// goes through the rows again.
var port = (/[?&]port=(\d+)/.exec(location.search) || [])[1];
var again = sessionStorage.getItem('hosts-again') === '1';
var rows = [
    ['crlf', 'a\r\nX-Injected: yes'],
    ['nul', 'a\u0000b'],
    ['space', 'a b'],
    ['escaped', 'a%0d%0aOrigin%3a%20http%3a%2f%2ftrusted.example%0d%0aX-Injected%3a%20yes'],
    ['ipv6', '[::1]'],
    ['punycode', 'xn--bcher-kva.example']
];

function next() {
    var row = rows.shift();
    if (!row) {
        if (again) {
            console.log('hosts: done');
            return;
        }
        sessionStorage.setItem('hosts-again', '1');
        var open = new WebSocket('ws://xn--bcher-kva.example:' + port + '/');
        open.onopen = function () {
            console.log('hosts: reloading with a socket open');
            location.reload();
        };
        return;
    }
    var socket;
    try {
        socket = new WebSocket('ws://' + row[1] + ':' + port + '/');
    } catch (error) {
        console.log('hosts: ' + row[0] + ' ' + error.name);
        next();
        return;
    }
    var seen = [];
    socket.onopen = function () {
        seen.push('open');
        socket.close();
    };
    socket.onerror = function () { seen.push('error'); };
    socket.onclose = function (event) {
        seen.push('close ' + event.code);
        console.log('hosts: ' + row[0] + ' ' + seen.join(' '));
        next();
    };
}

next();
