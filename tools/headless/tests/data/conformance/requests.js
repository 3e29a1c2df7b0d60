'use strict';
// Requests as games make them: a cookie the server sets comes back with later requests, the
// standard methods go out upper-case (whatever case the page wrote), every request carries a
// User-Agent and an Accept-Language, and each method's answer reaches the page.
conformance.section('requests', function (line, done) {
    var requests = [['get', 'GET'], ['post', 'POST'], ['put', 'PUT'], ['delete', 'DELETE'], ['PATCH', 'PATCH']];
    var index = 0;

    function next() {
        if (index >= requests.length) {
            done();
            return;
        }
        var method = requests[index][0];
        var xhr = new XMLHttpRequest();
        xhr.open(method, 'echo');
        xhr.onload = function () {
            var echo = JSON.parse(xhr.responseText);
            line(method + ' status=' + xhr.status + ' method=' + echo.method + ' userAgent=' + echo.userAgent +
                 ' acceptLanguage=' + echo.acceptLanguage + ' cookie=' + echo.cookie + ' body=' + echo.body);
            index++;
            next();
        };
        xhr.onerror = function () {
            line(method + ' error status=' + xhr.status);
            index++;
            next();
        };
        xhr.send(method === 'get' ? null : 'sent ' + requests[index][1]);
    }

    var login = new XMLHttpRequest();
    login.open('GET', 'login');
    login.onload = function () {
        line('login status=' + login.status + ' ' + login.responseText);
        next();
    };
    login.onerror = function () {
        line('login error');
        next();
    };
    login.send();
});
