// A page written for browsers: each step starts the next from one of its callbacks, so that
// the order of the lines depends only on how timers, promise jobs, animation frames and
// requests are scheduled.
var pageLines = [];
function log(text) {
    pageLines.push(text);
    console.log('page: ' + text);
}

log('script ' + location.pathname + location.search);
var canvas = document.getElementById('screen');
log('canvas ' + (canvas === document.getElementsByTagName('canvas')[0]));
// The page's canvas is the screen canvas: its size is the size the game draws at.
canvas.width = 320;
canvas.height = 240;
localStorage.setItem('page-key', 'stored');
log('storage ' + localStorage.getItem('page-key'));

window.addEventListener('custom', function (event) {
    log('window event ' + event.type);
});
var custom = document.createEvent('CustomEvent');
custom.initCustomEvent('custom', false, false, null);
window.dispatchEvent(custom);
document.addEventListener('DOMContentLoaded', function () {
    log('DOMContentLoaded');
    stepTimers();
});

// Timers due in the same frame run in the order they were set: the earlier one is set first.
function stepTimers() {
    setTimeout(function (a, b) {
        log('timeout 5 ' + a + b);
    }, 5, 'x', 'y');
    setTimeout(function () {
        log('timeout 20');
        stepPromises();
    }, 20);
}

function stepPromises() {
    setTimeout(function () {
        log('timeout 0 beside the promise');
    }, 0);
    Promise.resolve('a').then(function (value) {
        log('promise ' + value);
        return 'b';
    }).then(function (value) {
        log('promise ' + value);
        stepFrames();
    });
    log('after promise');
}

function stepFrames() {
    var count = 0;
    var dropped = requestAnimationFrame(function () {
        log('cancelled frame ran');
    });
    cancelAnimationFrame(dropped);
    requestAnimationFrame(function frame() {
        count += 1;
        log('frame ' + count);
        if (count < 3)
            requestAnimationFrame(frame);
        else
            stepInterval();
    });
}

function stepInterval() {
    var ticks = 0;
    var id = setInterval(function () {
        ticks += 1;
        log('interval ' + ticks);
        if (ticks === 3) {
            clearInterval(id);
            stepRequests();
        }
    }, 10);
}

function stepRequests() {
    var request = new XMLHttpRequest();
    var states = [];
    request.onreadystatechange = function () {
        states.push(request.readyState);
    };
    request.onload = function () {
        log('get ' + request.status + ' ' + JSON.parse(request.responseText).v + ' states ' + states.join(''));
        var post = new XMLHttpRequest();
        post.open('POST', 'echo');
        post.onload = function () {
            log('post ' + post.status + ' ' + post.responseText);
            log('done');
        };
        post.send('sent body');
    };
    request.open('GET', 'data.json?x=1');
    request.send();
}

log('script end');
