'use strict';
// URLs whose hosts would write header lines of their own into a request, hosts and ports no
// peer may be asked for, and valid ones, one after another, each through a socket, a script
// request and an image; the port every tunnel of the proxy reaches comes in the query
// (port=N). Each row prints "hosts: <label> <outcome>" for the socket (the error the
// constructor threw, or the events the socket heard), then "hosts: <label> xhr <outcome>" and
// "hosts: <label> image <outcome>". The first time the page then reloads itself with a socket
// open, and goes through the rows again.
var port = (/[?&]port=(\d+)/.exec(location.search) || [])[1];
var at = ':' + port;
var again = sessionStorage.getItem('hosts-again') === '1';
var rows = [
    ['crlf', 'a\r\nX-Injected: yes' + at],
    ['nul', 'a\u0000b' + at],
    ['space', 'a b' + at],
    ['escaped', 'a%0d%0aOrigin%3a%20http%3a%2f%2ftrusted.example%0d%0aX-Injected%3a%20yes' + at],
    ['ipv6', '[::1]' + at],
    ['punycode', 'xn--bcher-kva.example' + at],
    ['port 0', 'xn--bcher-kva.example:0'],
    ['percent', 'a%2525b' + at],
    ['empty punycode', 'xn--' + at],
    ['control punycode', 'xn--a' + at],
    ['ascii punycode', 'a.xn--a-' + at],
    ['joiner', 'a\u200Db.example' + at],
    ['non-joiner', 'a\u200Cb.example' + at],
    ['backslash', 'xn--bcher-kva.example' + at + '\\@probe.invalid']
];

function socketRow(row, next) {
    var socket;
    try {
        socket = new WebSocket('ws://' + row[1] + '/');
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

// The proxy answers a request that is not a tunnel with 405.
function requestRow(row, next) {
    var request = new XMLHttpRequest();
    request.addEventListener('load', function () {
        console.log('hosts: ' + row[0] + ' xhr load ' + request.status);
        next();
    });
    request.addEventListener('error', function (event) {
        console.log('hosts: ' + row[0] + ' xhr error ' + event.error);
        next();
    });
    request.open('GET', 'http://' + row[1] + '/xhr');
    request.send();
}

function imageRow(row, next) {
    var image = new Image();
    image.addEventListener('load', function () {
        console.log('hosts: ' + row[0] + ' image load');
        next();
    });
    image.addEventListener('error', function () {
        console.log('hosts: ' + row[0] + ' image error');
        next();
    });
    image.src = 'http://' + row[1] + '/image';
}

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
    socketRow(row, function () {
        requestRow(row, function () {
            imageRow(row, next);
        });
    });
}

next();
