// The browser layer as packed in the bootstrap store, run in a real script context over
// stand-ins of the native side (tests/data/webgame/standins.js).

#include "base/FileHelpers.h"
#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/bootstrap/BootstrapStore.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/indexeddb/IndexedDbBinding.h"
#include "runtime/io/indexeddb/IndexedDbFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvan::test {
namespace {

// The text is copied into the returned string before the local buffer goes away, so callers may
// keep it for as long as they like.
std::string readText(const std::string& path)
{
    ByteBuffer bytes = readFileBytes(path);
    return std::string(bytes.view());
}

// Runs standins.js and inflates the bootstrap store, but leaves the layer unloaded, so that a test
// can look at the globals or change a native hook before loadLayer() runs.
class WebGameTest : public ScriptTest {
protected:
    // The base set-up comes first because run() needs a live script context, and standins.js comes
    // before the layer because the layer is evaluated on top of the native objects it sets up.
    void SetUp() override
    {
        ScriptTest::SetUp();
        run(readText(TOLVAN_TEST_DATA_DIR "/webgame/standins.js"));
        // The scripts are later evaluated from offsets inside this buffer, so a store that failed
        // to inflate must stop the test here.
        ASSERT_TRUE(inflateJsBootstrap(store));
    }

    void loadLayer()
    {
        engine->evaluateReporting(store.c_str() + kXmlParserOffset, "tolvan://native/TXMLParser.js", 0);
        engine->evaluateReporting(store.c_str() + kWebGameOffset, "tolvan://native/WebGame.js", 0);
        ASSERT_TRUE(host.jsErrors.empty()) << host.jsErrors.front();
    }

    // A new context with a new layer: the hooks that remove themselves and the first canvas
    // added are fresh again.
    void reloadLayer()
    {
        // Stopping the engine drops the whole script context: variables, recorded calls and fake
        // files go with it, which is why standins.js has to run again before the layer. The
        // inflated store is a C++ member and is reused as it is.
        stopEngine();
        startEngine();
        run(readText(TOLVAN_TEST_DATA_DIR "/webgame/standins.js"));
        loadLayer();
    }

    // Gives the recorded native calls of one name in the order they were made, written as
    // name(arguments) and joined by spaces. No call gives an empty string, so comparing with ""
    // checks that nothing was called. The name is pasted into a single-quoted script string and
    // must not hold a quote.
    std::string calls(const std::string& name) { return runString("callsOf('" + name + "').join(' ')"); }

    // The inflated script text. loadLayer() evaluates straight out of it, and reloadLayer()
    // depends on it staying filled for the whole test.
    std::string store;
};

// For tests that need nothing changed beforehand: the layer is already in place when the test body
// starts.
class LoadedWebGameTest : public WebGameTest {
protected:
    void SetUp() override
    {
        WebGameTest::SetUp();
        loadLayer();
    }
};

// Pins the exact set of globals the layer adds, so a helper that leaks out of the layer fails here
// just as a missing browser name does.
TEST_F(WebGameTest, AddsOnlyWhatABrowserWindowHas)
{
    // The declaration of `before` is hoisted, so the variable is itself a global by the time the
    // names are read and does not turn up in the difference below.
    run("var before = Object.getOwnPropertyNames(this);");
    loadLayer();
    // Takes the global's own names after loading and drops those that were there before. The sort
    // is by character code, which puts the capitalised names first. A name that existed before and
    // was replaced, such as Promise, cannot appear in this list and is checked separately below.
    EXPECT_EQ(runString("Object.getOwnPropertyNames(this).filter(function (name) {"
                        "  return before.indexOf(name) < 0; }).sort().join(' ')"),
              "Audio Blob CanvasRenderingContext2D DOMParser Event ExternalInterface HTMLImageElement Image "
              "ImageData URL WebGLRenderingContext WebSocket XMLHttpRequest addEventListener alert atob "
              "btoa cancelAnimationFrame clearInterval clearTimeout clientLeft clientTop closeLoadingView "
              "devicePixelRatio dispatchEvent document focus getSystemInfo history indexedDB innerHeight "
              "innerWidth localStorage location nativeLoadArchive navigator ontouchstart pageXOffset pageYOffset "
              "performance removeEventListener requestAnimationFrame screen scrollTo sessionStorage setInterval "
              "setTimeout tolvan window");
    // These are aliases of one object, not equal copies, so a field that a game sets through one
    // name is seen through the other.
    EXPECT_TRUE(runBool("window === this && document.location === location && Image === HTMLImageElement"));
    // The engine's own Promise is replaced by the one whose jobs run on the runtime's timers.
    EXPECT_TRUE(runBool("typeof Promise._setScheduler === 'function'"));
    EXPECT_EQ(runString("navigator.appVersion + '|' + navigator.language + '|' + innerWidth + 'x' + innerHeight"),
              "5.0 (X11; Linux) TolvanTest|zh-CN|320x480");
    EXPECT_EQ(runString("new DOMParser().parseFromString('<a b=\"c\"/>', 'text/xml').documentElement.getAttribute('b')"),
              "c");
}

TEST_F(WebGameTest, ConsoleFallbackCopiesLinesToTheRuntimeLog)
{
    // Without the engine's native console hooks the layer copies console output itself.
    run("tolvan_native.nativeConsole = false; var logged = [];"
        "tolvan_native.log = function (level, text) { logged.push(level + ':' + text); };");
    // The flag and the log function are put in place before the layer loads, which is why this
    // test starts from the fixture that has not loaded it yet.
    loadLayer();
    run("console.debug('d'); console.warn('a', 1); console.error({}); console.assert(true, 'no');"
        "console.assert(0, 'x', 2);");
    // The number before the colon is the level: 0 for debug, 2 for warn, 3 for error and for a
    // failed assert. Arguments are turned into strings and joined by spaces, and the assert that
    // holds writes nothing.
    EXPECT_EQ(runString("logged.join('|')"), "0:d|2:a 1|3:[object Object]|3:Assertion failed: x 2");
}

TEST_F(LoadedWebGameTest, TimersTakeStringsAndExtraArguments)
{
    // The string handler has to run in the global scope, or it would find neither `seen` nor
    // `globalName`. clearTimeout comes before the first pass, so the cleared function must not run
    // at all.
    run("var seen = [];"
        "var globalName = 'global';"
        "setTimeout('seen.push(globalName)', 10);"
        "setTimeout(function (a, b) { seen.push(a + b); }, 0, 'x', 'y');"
        "var cleared = setTimeout(function () { seen.push('cleared'); }, 0);"
        "clearTimeout(cleared);"
        "var interval = setInterval(function () { seen.push('tick'); }, 5);"
        "runTimers(); runTimers(); clearInterval(interval); runTimers();");
    // runTimers() here goes by registration order and not by delay: the 10 ms timer gives "global"
    // ahead of the 0 ms one. The first pass gives global, xy and tick, the second a tick from the
    // repeating interval, and the third nothing, as the interval has been cleared.
    EXPECT_EQ(runString("seen.join()"), "global,xy,tick,tick");
}

TEST_F(LoadedWebGameTest, AnimationFramesRunOnceAndCancellingTheLastKeepsTheGameRunning)
{
    // Callback a asks for another frame while a frame is running. That request must wait for the
    // next frame, or c would run with the time 16 as well.
    run("var seen = [];"
        "requestAnimationFrame(function (t) { seen.push('a' + t); requestAnimationFrame(function (t) { seen.push('c' + t); }); });"
        "var b = requestAnimationFrame(function (t) { seen.push('b' + t); });"
        "cancelAnimationFrame(b);");
    // runFrame() hands back what the layer's tick answered. It must be true in both frames,
    // including the second, after which no callback is waiting any more.
    EXPECT_TRUE(runBool("runFrame(16) === true"));
    EXPECT_TRUE(runBool("runFrame(32) === true"));
    EXPECT_EQ(runString("seen.join()"), "a16,c32");
    // Nothing was requested during frame 32, so no tick is registered for 48. String() makes a
    // boolean answer comparable with the text, so a wrong result shows up in the failure message.
    EXPECT_EQ(runString("String(runFrame(48))"), "no tick");
    // The tick registered by a request that is then cancelled must not read as the end.
    run("cancelAnimationFrame(requestAnimationFrame(function () { seen.push('never'); }));");
    // Cancelling leaves the tick registered with nothing to call. It still runs and must answer
    // true.
    EXPECT_TRUE(runBool("runFrame(64) === true"));
    EXPECT_EQ(runString("seen.join()"), "a16,c32");
}

TEST_F(LoadedWebGameTest, PromiseReactionsRunInTheNextTimerPass)
{
    // The promise is resolved inside a frame callback, to show that its reactions are not run at
    // the end of that callback or of the frame.
    run("var seen = [];"
        "requestAnimationFrame(function () {"
        "  Promise.resolve(1).then(function (v) { seen.push('then' + v); return v + 1; })"
        "    .then(function (v) { seen.push('then' + v); });"
        "  seen.push('frame');"
        "});"
        "runFrame(16);");
    // Just the synchronous part of the callback has run so far, although the promise was already
    // resolved when then() was called.
    EXPECT_EQ(runString("seen.join()"), "frame");
    run("runTimers();");
    // One timer pass runs the whole chain: the second reaction is queued by the first and still
    // runs in the same pass.
    EXPECT_EQ(runString("seen.join()"), "frame,then1,then2");
    // The method is written ['catch'] because older script parsers refuse a reserved word after a
    // dot. Two passes are given, since the rejection has to travel through Promise.all before it
    // reaches the handler.
    run("Promise.all([1, Promise.reject(new Error('no'))])['catch'](function (e) { seen.push(e.message); });"
        "runTimers(); runTimers();");
    EXPECT_EQ(runString("seen.join()"), "frame,then1,then2,no");
}

TEST_F(LoadedWebGameTest, XhrCompletesInOrderAndSharesADownload)
{
    // onreadystatechange is set before open(), so the change to state 1 is recorded too. The entry
    // in `files` is what a request reads once its download is answered with that path.
    run("files['/cache/a.json'] = '{\"v\":1}';"
        "var seen = [];"
        "var make = function (name) {"
        "  var request = new XMLHttpRequest();"
        "  request.onreadystatechange = function () { seen.push(name + ':rs' + request.readyState); };"
        "  request.addEventListener('progress', function (e) { seen.push(name + ':progress' + e.loaded); });"
        "  request.onload = function () { seen.push(name + ':load ' + request.status + ' ' + request.responseText); };"
        "  request.open('GET', 'http://h/a.json');"
        "  return request;"
        "};"
        "var first = make('1'), second = make('2');"
        "first.send(); second.send();");
    // Two sends of the same GET give one native download. The empty fields between the commas are
    // the headers and the body.
    EXPECT_EQ(calls("loadResource"), "loadResource(http://h/a.json,GET,,,false)");
    run("answerDownload(0, '/cache/a.json');");
    // The waiting requests are finished one after the other: request 1 goes through all its states
    // and events before request 2 leaves state 1. The progress value goes from 0 to 1 and is not a
    // byte count, as the body has seven characters.
    EXPECT_EQ(runString("seen.join(' ')"),
              "1:rs1 2:rs1 1:rs2 1:rs3 1:progress0 1:rs4 1:progress1 1:load 200 {\"v\":1} "
              "2:rs2 2:rs3 2:progress0 2:rs4 2:progress1 2:load 200 {\"v\":1}");
}

TEST_F(LoadedWebGameTest, XhrFailuresPostsAndDataUrls)
{
    // Downloads are numbered in the order they start: 0 is the failing request and 1 the post. The
    // post is answered with an empty path, so its text comes from the `body` field of the
    // download. The data: request takes no number.
    run("var seen = [];"
        "var failing = new XMLHttpRequest();"
        "failing.onerror = function (e) { seen.push('error ' + e.error + ' ' + e.filename); };"
        "failing.open('get', 'http://h/missing'); failing.send();"
        "failDownload(0, 404);"
        "seen.push('status ' + failing.status + ' state ' + failing.readyState);"
        "var post = new XMLHttpRequest();"
        "post.open('POST', 'http://h/api');"
        "post.setRequestHeader('X-A', '1'); post.setRequestHeader('X-A', '2');"
        "post.onload = function () { seen.push('post ' + post.response); };"
        "post.send('body');"
        "downloads[1].body = 'answer'; answerDownload(1, '');"
        "var data = new XMLHttpRequest();"
        "data.open('GET', 'data:text/plain,h%C3%A9llo');"
        "data.onload = function () { seen.push('data ' + data.responseText); };"
        "data.send();");
    // The error event carries the status in `error` and the address in `filename`, and the request
    // still ends in state 4. The data: text is percent-decoded as UTF-8, so %C3%A9 becomes one
    // character. Its load is heard without a timer pass.
    EXPECT_EQ(runString("seen.join('|')"), "error 404 http://h/missing|status 404 state 4|post answer|data h\u00e9llo");
    // The method 'get' is passed on in capitals. Setting X-A twice joins the values as "1, 2", and
    // the headers go over as JSON text. The data: URL appears nowhere, as it needs no download.
    EXPECT_EQ(calls("loadResource"),
              "loadResource(http://h/missing,GET,,,false) loadResource(http://h/api,POST,{\"X-A\":\"1, 2\"},body,false)");
    EXPECT_NE(log.all().find("Downloading http://h/missing FAILED. errorCode: 404"), std::string::npos);
}

// Checks how an address is split into the fields of location, and then which assignments lead to a
// native reload.
TEST_F(LoadedWebGameTest, LocationFieldsAndNavigation)
{
    struct Case {
        const char* url;
        const char* expected; // protocol origin host hostname port pathname search hash
    };
    // The second address has no path, port, query or fragment: its pathname must still be "/",
    // while the port, search and hash are empty strings.
    const Case cases[] = {
        {"https://example.com:8080/game/index.html?agent=1#top",
         "https:|https://example.com:8080|example.com:8080|example.com|8080|/game/index.html|?agent=1|#top"},
        {"http://example.com", "http:|http://example.com|example.com|example.com||/||"},
    };
    for (const Case& c : cases) {
        // The hook removes itself after its first call: a fresh layer for each URL.
        reloadLayer();
        run(std::string("tolvan_native.initJSLocation('") + c.url + "');");
        EXPECT_EQ(runString("[location.protocol, location.origin, location.host, location.hostname, location.port,"
                            " location.pathname, location.search, location.hash].join('|')"),
                  c.expected)
            << c.url;
        // The hook has to be gone after the call, and document.URL must follow the address that
        // was given.
        EXPECT_TRUE(runBool("tolvan_native.initJSLocation === undefined && document.URL === location.href"));
    }
    run("location.pathname = 'other.html'; location.protocol = 'ftp'; location.href = 'https://b/';"
        "location.reload();");
    // Four steps give three reloads: the file name gets the missing slash and the origin in front,
    // the protocol assignment has no effect, and location.reload() passes no address.
    EXPECT_EQ(calls("reload"), "reload(http://example.com/other.html) reload(https://b/) reload()");
}

// Covers assignments to location.hash: the address changes at once, the hashchange events come
// later, and the runtime is never asked to reload.
TEST_F(LoadedWebGameTest, SettingTheHashStaysInThePage)
{
    run("tolvan_native.initJSLocation('https://h/game/index.html?a=1#start');"
        "var heard = [];"
        "addEventListener('hashchange', function (e) { heard.push(e.oldURL.slice(10) + '>' + e.newURL.slice(10)); });");
    struct Case {
        const char* value;
        const char* expected; // hash | href
    };
    // The cases run one after another on the same location, so their order matters: the address
    // left by one is the oldURL of the next event. A leading # is optional, other characters are
    // percent-encoded as UTF-8, and the empty value gives an empty hash while href keeps a bare #.
    const Case cases[] = {
        {"level2", "#level2|https://h/game/index.html?a=1#level2"},
        {"#level3", "#level3|https://h/game/index.html?a=1#level3"},
        {"a b\u00e9<", "#a%20b%C3%A9%3C|https://h/game/index.html?a=1#a%20b%C3%A9%3C"},
        {"", "|https://h/game/index.html?a=1#"},
    };
    for (const Case& c : cases) {
        // Games' code is often strict, where a setter that is missing throws.
        run(std::string("(function () { 'use strict'; location.hash = '") + c.value + "'; })();");
        EXPECT_EQ(runString("location.hash + '|' + location.href"), c.expected) << c.value;
        EXPECT_EQ(runString("document.URL"), runString("location.href"));
    }
    run("location.hash = '#';"); // the same fragment: no change, no event
    // The address has changed four times by now, but the listeners must not have been called from
    // inside the setter.
    EXPECT_EQ(runString("heard.join(' ')"), "");
    run("runTimers();");
    // One pass delivers the four events in order. Each carries the two addresses of its own
    // change, not the address that is current when it is delivered.
    EXPECT_EQ(runString("heard.join(' ')"),
              "game/index.html?a=1#start>game/index.html?a=1#level2 game/index.html?a=1#level2>game/index.html?a=1#level3 "
              "game/index.html?a=1#level3>game/index.html?a=1#a%20b%C3%A9%3C game/index.html?a=1#a%20b%C3%A9%3C>game/index.html?a=1#");
    EXPECT_EQ(calls("reload"), "");
    // The origin is read-only, as in browsers.
    EXPECT_EQ(runString("try { (function () { 'use strict'; location.origin = 'x'; })(); 'set' } catch (e) { e.name }"),
              "TypeError");
    EXPECT_EQ(runString("location.origin"), "https://h");
}

// Goes through the window and document event paths in one script, so the joined text also proves
// the order between them.
TEST_F(LoadedWebGameTest, WindowAndDocumentEvents)
{
    // removeEventListener is called here without a function, which takes away every listener of
    // that type, including the object with handleEvent. The onresize property is not a listener
    // and keeps working.
    run("var seen = [];"
        "window.onresize = function () { seen.push('onresize ' + innerWidth + 'x' + innerHeight); };"
        "var listener = function (e) { seen.push('listener ' + e.type); };"
        "addEventListener('resize', listener);"
        "addEventListener('resize', { handleEvent: function (e) { seen.push('object ' + e.type); } });"
        "tolvan_native.resize(100, 200);"
        "removeEventListener('resize');"
        "tolvan_native.resize(1, 2);"
        "addEventListener('focus', listener); addEventListener('blur', listener);"
        "tolvan_native.onPause(); tolvan_native.onResume();"
        "try { addEventListener('x', 5); } catch (e) { seen.push(e.message); }"
        "try { removeEventListener('x', {}); } catch (e) { seen.push(e.message); }"
        "document.addEventListener('DOMContentLoaded', function (e) { seen.push('dcl ' + e.type); });"
        "document.addEventListener('custom', listener);"
        "var custom = document.createEvent('CustomEvent'); custom.initCustomEvent('custom');"
        "document.dispatchEvent(custom);"
        "seen.push('before timers');"
        "runTimers(); runTimers();"
        "dispatchEvent({type: 'error'});");
    // The handler already sees the new size when it runs, and the property handler comes before
    // the added listeners. Pause is heard as blur and resume as focus. The custom event arrives
    // inside dispatchEvent, ahead of "before timers", while DOMContentLoaded waits for a timer
    // pass and comes once, although two passes are run.
    EXPECT_EQ(runString("seen.join('|')"),
              "onresize 100x200|listener resize|object resize|onresize 1x2|listener blur|listener focus|"
              "TypeError: Type error|off only takes instances of Function|listener custom|before timers|"
              "dcl DOMContentLoaded");
    // An error event that nobody listens for is written to the log, so it does not vanish
    // silently.
    EXPECT_NE(log.all().find("unhandled error event"), std::string::npos);
}

TEST_F(LoadedWebGameTest, CreatedEventsKeepTheirTypeAndAnAnchorSavesOnAMouseEvent)
{
    struct Case {
        const char* make;
        const char* type;
    };
    // Until one of the init methods sets a name, the type of a created event is the interface name
    // that was given to createEvent. initEvent and initCustomEvent replace it.
    const Case cases[] = {
        {"document.createEvent('MouseEvents')", "MouseEvents"},
        {"document.createEvent('HTMLEvents')", "HTMLEvents"},
        {"document.createEvent('CustomEvent')", "CustomEvent"},
        {"(function (e) { e.initEvent('ping', true, false); return e; })(document.createEvent('Event'))", "ping"},
        {"(function (e) { e.initCustomEvent('named'); return e; })(document.createEvent('CustomEvent'))", "named"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runString(std::string("(") + c.make + ").type"), c.type) << c.make;

    // How pages save a picture: a click made with createEvent on a download link.
    run("var link = document.createElement('a');"
        "link.download = 'shot.png'; link.href = 'data:image/png;base64,AAAA';"
        "var click = document.createEvent('MouseEvents');"
        "click.initMouseEvent('click', true, false, window, 0, 0, 0, 0, 0, false, false, false, false, 0, null);"
        "link.dispatchEvent(click);"
        "link.dispatchEvent(document.createEvent('HTMLEvents'));");
    // Two events were dispatched on the link and one file is saved: the mouse event triggers it,
    // the HTMLEvents one does not. The name comes from `download` and the data from `href`.
    EXPECT_EQ(calls("saveToFile"), "saveToFile(shot.png,data:image/png;base64,AAAA)");
}

// Follows touches from the native side to listeners on several elements, with the order of
// registration across those elements deciding who hears first.
TEST_F(LoadedWebGameTest, TouchesReachEachListenerOnceInRegistrationOrder)
{
    // The native calls pass a count and then parallel arrays of identifiers, x and y. `second` is
    // registered for two types, so that removing it from touchstart can be shown to leave its
    // click registration alone.
    run("var seen = [];"
        "var canvas = tolvan_native.makeElement('canvas');"
        "var other = tolvan_native.makeElement('div');"
        "var first = function (e) { seen.push('first ' + e.type + ' ' + e.touches[0].identifier + ' ' +"
        "  e.changedTouches[0].clientX + ',' + e.pageY + ' ' + (e.target === canvas)); };"
        "var second = function (e) { seen.push('second ' + e.type); };"
        "other.addEventListener('touchstart', function (e) { seen.push('other ' + e.type); });"
        "canvas.addEventListener('touchstart', first);"
        "canvas.addEventListener('touchstart', second);"
        "canvas.addEventListener('click', second);"
        "tolvan_native.touchDown(1, [7], [10.5], [20]);"
        "canvas.removeEventListener('touchstart', second);"
        "tolvan_native.touchDown(1, [8], [1], [2]);"
        "tolvan_native.click(1, [8], [1], [2]);"
        "tolvan_native.touchMove(1, [8], [3], [4]);");
    // The div registered first and hears the touch before the canvas does, although the event's
    // target is the canvas. After the removal the second touch reaches two listeners, the click
    // still reaches `second`, and the move is heard by nobody.
    EXPECT_EQ(runString("seen.join('|')"),
              "other touchstart|first touchstart 7 10.5,20 true|second touchstart|"
              "other touchstart|first touchstart 8 1,2 true|second click");
}

// One canvas is bound to the runtime's screen, the others are drawn off screen. The test assigns
// the same properties to both kinds and checks which assignments reach the native side.
TEST_F(LoadedWebGameTest, TheFirstCanvasAddedIsTheScreenCanvas)
{
    run("var screen = tolvan_native.makeElement('canvas');"
        "document.getElementsByTagName('canvas');"
        "screen.nativeDomInit(); screen.onAddToDocument();"
        "var offscreen = document.createElement('CANVAS'); offscreen.onAddToDocument();"
        "var gl = document.querySelector('canvas').getContext('webgl');"
        "screen.width = 640; offscreen.width = 100;"
        "screen.style.width = '300px'; offscreen.style.width = 50;"
        "screen.style.transform = 'rotate(-90deg)';");
    // Asking again for the same kind of context must return the same object, or the game would
    // hold two states for one screen.
    EXPECT_TRUE(runBool("gl.isScreen === true && gl.canvas === screen && screen.getContext('webgl') === gl"));
    // A canvas keeps the kind of its first context: the screen canvas already has a webgl one, so
    // asking for 2d gives null.
    EXPECT_TRUE(runBool("screen.getContext('2d') === null && offscreen.getContext('2d').isScreen === false"));
    EXPECT_TRUE(runBool("offscreen.getContext('experimental') === null"));
    // The offscreen canvas was set to 100 in the same script, and that value must not show up
    // here, or it would resize the screen.
    EXPECT_EQ(calls("setCanvasWidth"), "setCanvasWidth(640)");
    // The "px" is stripped and the number passed on. The style width of the offscreen canvas, 50,
    // stays in script.
    EXPECT_EQ(calls("setCanvasStyleWidth"), "setCanvasStyleWidth(300)");
    // The rotation reaches the runtime as the six numbers of a matrix, and as exact ones: a plain
    // Math.cos of a quarter turn would print 6.123e-17 in place of 0.
    EXPECT_EQ(calls("setCanvasStyleTransform"), "setCanvasStyleTransform(0,1,-1,0,0,0)");
    // The context is told the canvas's starting width of 320 when it is made, and then the 640
    // assigned afterwards.
    EXPECT_EQ(calls("webgl.setCanvasWidth"), "webgl.setCanvasWidth(320) webgl.setCanvasWidth(640)");
    // Its style reads the runtime's style box; other canvases keep their own.
    EXPECT_EQ(runString("screen.style.width + ' ' + offscreen.style.width + ' ' + screen.clientWidth"), "320 50 640");
    // On the batched GL path each context is registered with the layer's one batch.
    run("tolvan_native.nativeGLBatch = true;"
        "tolvan_native.GLBatch = function () { this.ids = 0; };"
        "tolvan_native.GLBatch.prototype.getContextBatchId = function (context, isWebGL) {"
        "  return ++this.ids * (isWebGL ? 10 : 1); };"
        "var batched = [document.createElement('canvas').getContext('webgl'),"
        "               document.createElement('canvas').getContext('2d')];");
    // The fake batch counts its contexts and multiplies a webgl one by ten: the first context
    // gives 1 * 10 = 10, the second 2 * 1 = 2. With a batch of its own the second context would
    // have counted from 1 again and given 1.
    EXPECT_EQ(runString("batched[0].nid + ' ' + batched[1].nid"), "10 2");
}

TEST_F(WebGameTest, TheScreenCanvasStyleReadsTheRuntimeBoxHoweverItWasFound)
{
    struct Case {
        const char* add;  // adds the first canvas as `canvas`
        const char* find; // the game's look-up of it
    };
    const Case cases[] = {
        // Written in the page: the loader announces it before any script has looked it up.
        {"var canvas = tolvan_native.makeElement('canvas', {id: 'stage'}); canvas.onAddToDocument();",
         "document.getElementById('stage')"},
        {"var canvas = tolvan_native.makeElement('canvas', {}); canvas.onAddToDocument();",
         "document.getElementsByTagName('canvas')[0]"},
        {"var canvas = tolvan_native.makeElement('canvas', {}); canvas.onAddToDocument();", "document.querySelector('canvas')"},
        // Made by the game and appended.
        {"var canvas = document.createElement('canvas'); canvas.onAddToDocument();", "canvas"},
    };
    for (const Case& c : cases) {
        // The role of screen canvas goes to the first one added in a context, so each case needs a
        // new context.
        reloadLayer();
        // `add` has to come first, as it declares `canvas` and the look-up can find just what has
        // been added.
        run(std::string(c.add) + "var found = " + c.find + ";");
        EXPECT_TRUE(runBool("found === canvas")) << c.find;
        EXPECT_EQ(runString("found.style.width + 'x' + found.style.height"), "320x480") << c.find;
        // The style box is changed directly, without going through the element, to show that the
        // element reads it afresh and has not kept a copy.
        run("canvasStyle.width = 640; canvasStyle.height = 360;");
        EXPECT_EQ(runString("found.style.width + 'x' + found.style.height"), "640x360") << c.find;
        run("found.style.width = '500px';");
        // The call list began empty with the reload, so this also proves that adding, finding and
        // reading the canvas wrote no width to the runtime.
        EXPECT_EQ(calls("setCanvasStyleWidth"), "setCanvasStyleWidth(500)") << c.find;
    }
}

TEST_F(LoadedWebGameTest, StyleLayoutAndInputBoxes)
{
    // The box is placed from the bottom of its parent, so its position depends on both heights.
    run("var parent = document.createElement('div');"
        "parent.style.height = 100; parent.style.width = 200;"
        "var box = tolvan_native.makeElement('textarea', {}, parent);"
        "document.getElementsByTagName('textarea');"
        "box.nativeDomInit();"
        "box.style.height = 20; box.style.bottom = 10; box.style.width = 80;");
    // The y value is the parent's height less the box's own height and its bottom distance: 100 -
    // 20 - 10 = 70.
    EXPECT_EQ(runString("var p = box.style.accumulateLayout({x: 0, y: 0, scaleX: 1, scaleY: 1}); p.x + ',' + p.y"), "0,70");
    // The recording object is installed before focus(), because that is when the keyboard is asked
    // for. The colour is set before it too, so it is part of the first message.
    run("var inputs = []; tolvan_native.TextInputOp = {"
        "  inputShowKeyboard: function (kind, json) { inputs.push('show ' + kind + ' ' + json); },"
        "  inputUpdateConfig: function (kind, json) { inputs.push('config ' + json); },"
        "  inputUpdateBound: function (json) { inputs.push('bound ' + json); },"
        "  inputHideKeyboard: function (kind) { inputs.push('hide ' + kind); } };"
        "box.style.color = '#ff0000';"
        "box.focus(); box.style.height = 30; box.value = 'v';"
        "tolvan_native.updateTextFromNative('typed');"
        "box.blur(); box.blur();");
    // The colour #ff0000 goes over as the plain number 16711680. While the box has the focus, a
    // new height is sent as a bound message and a new value as a config message. The text typed on
    // the native side is not echoed back to it, and the second blur hides nothing, as the keyboard
    // is already gone.
    EXPECT_EQ(runString("inputs.join('|')"),
              "show 2 {\"inputType\":\"text\",\"returnType\":1,\"maxLength\":-1,\"x\":0,\"y\":70,\"width\":80,"
              "\"height\":20,\"font_size\":0,\"font_color\":16711680,\"textAlign\":\"left\",\"verticalAlign\":\"top\","
              "\"scaleX\":1,\"scaleY\":1}|config {\"text\":\"\",\"font_color\":16711680}|"
              "bound {\"y\":70,\"height\":30}|config {\"text\":\"v\",\"font_color\":16711680}|hide 2");
    // The text from the native side has replaced the 'v' that the script set.
    EXPECT_EQ(runString("box.value"), "typed");
}

// Covers scripts written in the page, where source or text is known from the start, and one that
// gets its source after it was added.
TEST_F(LoadedWebGameTest, ScriptElementsRunTheirSourceOrText)
{
    // The first element has both a source and a text. The source wins, so 'inline()' must never be
    // run.
    run("var both = tolvan_native.makeElement('script', {src: 'a.js', text: 'inline()'});"
        "var loads = [];"
        "both.onload = function () { loads.push('both'); };"
        "both.onAddToDocument();"
        "answerDownload(0, '/cache/a.js');"
        "var inline = tolvan_native.makeElement('script', {text: 'x = 1'});"
        "inline.onload = function () { loads.push('inline'); };"
        "inline.onAddToDocument();"
        "var later = tolvan_native.makeElement('script', {});"
        "later.onAddToDocument();"
        "later.src = 'data:text/javascript,var%20fromData%3D1';"
        "runTimers();");
    EXPECT_EQ(calls("require"), "require(a.js)");
    // Inline text runs under the name "index". A data: source is percent-decoded before it runs
    // and keeps its full URL as the name.
    EXPECT_EQ(calls("requireSource"),
              "requireSource(x = 1,index) requireSource(var fromData=1,data:text/javascript,var%20fromData%3D1)");
    EXPECT_EQ(runString("loads.join()"), "both,inline");
    // One download for three elements: neither inline text nor a data: URL is fetched.
    EXPECT_EQ(calls("loadResource"), "loadResource(a.js,get,undefined,undefined,undefined)");
}

TEST_F(LoadedWebGameTest, CreatedScriptsRunBeforeTheirLoadAndFailuresFireError)
{
    // Each case makes `s` with document.createElement; onAddToDocument stands for appendChild.
    struct Case {
        // Script text run after `s` has been made and its handlers set. It may add the element,
        // give it a source and answer the download, in whatever order the case is about.
        const char* steps;
        const char* expected; // the runs, then the element's events, in order
    };
    // The cases share one layer, so downloads and missingScripts keep growing down the table.
    // "load" stands before "listener" because the onload property is called ahead of added
    // listeners.
    const Case cases[] = {
        {"s.src = 'a.js'; s.onAddToDocument(); answerDownload(last(), '');", "require(a.js) load listener"},
        {"s.onAddToDocument(); s.src = 'a.js'; answerDownload(last(), '');", "require(a.js) load listener"},
        {"s.setAttribute('src', 'a.js'); s.onAddToDocument(); answerDownload(last(), '');", "require(a.js) load listener"},
        {"s.onAddToDocument(); s.setAttribute('src', 'a.js'); answerDownload(last(), '');", "require(a.js) load listener"},
        {"s.onAddToDocument(); s.text = 'x = 1';", "requireSource(x = 1,index) load listener"},
        {"s.onAddToDocument(); s.src = 'data:text/javascript,y%3D2';",
         "requireSource(y=2,data:text/javascript,y%3D2) load listener"},
        // Not fetched, not found after the download, not decodable: never "load".
        {"s.src = 'a.js'; s.onAddToDocument(); failDownload(last(), 404);", "error"},
        {"s.src = 'a.js'; s.onAddToDocument(); downloads[last()].callbacks.onTimeout('{}');", "error"},
        {"missingScripts.push('gone.js'); s.src = 'gone.js'; s.onAddToDocument(); answerDownload(last(), '');",
         "require(gone.js) error"},
        {"s.onAddToDocument(); s.src = 'data:text/javascript';", "error"},
        // A script runs once: a later source or a move does nothing.
        {"s.src = 'a.js'; s.onAddToDocument(); answerDownload(last(), ''); s.src = 'b.js'; s.setAttribute('src', 'c.js');"
         "s.onAddToDocument();",
         "require(a.js) load listener"},
        // Nothing to run: nothing happens.
        {"s.onAddToDocument();", ""},
    };
    // Gives the index of the newest download, since the number of earlier ones differs from case
    // to case.
    run("var last = function () { return downloads.length - 1; };");
    for (const Case& c : cases) {
        // The handlers push into the same `calls` array that the native side records in, which is
        // how the expected text can show that a script ran before its load event. The array is
        // emptied for each case.
        run(std::string("calls = []; var s = document.createElement('script');"
                        "s.onload = function (e) { calls.push(e.target === s ? 'load' : 'load elsewhere'); };"
                        "s.onerror = function () { calls.push('error'); };"
                        "s.addEventListener('load', function () { calls.push('listener'); });") +
            c.steps + "runTimers();");
        // The filter keeps runs, listener and error entries, and "load" as a whole word, so that
        // loadResource(...) is left out. A load event with the wrong target is recorded as "load
        // elsewhere", which is filtered out too and makes the case fail for want of a "load".
        EXPECT_EQ(runString("calls.filter(function (c) { return /^(require|listener|error)|^load$/.test(c); }).join(' ')"),
                  c.expected)
            << c.steps;
    }
    EXPECT_NE(log.all().find("Downloading a.js FAILED. errorCode: 404"), std::string::npos);
}

TEST_F(LoadedWebGameTest, ImagesShareDownloadsAndDecodeDataUrls)
{
    // The first two images ask for the same address before it has been answered. The native onload
    // of `a` is called by hand, because a finished download is not yet a decoded image.
    run("var a = new Image(), b = new Image(), c = new Image(), d = new Image();"
        "var seen = [];"
        "a.onload = function () { seen.push('a'); };"
        "a.src = 'http://h/i.png'; b.src = 'http://h/i.png';"
        "answerDownload(0, '/cache/i.png');"
        "a.nativeImage.onload();"
        "c.src = 'data:image/png;base64,iVBO';"
        "d.src = 'data:image/svg+xml,%3Csvg%2F%3E';");
    EXPECT_EQ(calls("loadResource"), "loadResource(http://h/i.png,get,undefined,undefined,undefined)");
    // One download serves two images, but each still loads the file into a native image of its
    // own.
    EXPECT_EQ(calls("loadByPath"), "loadByPath(1,/cache/i.png) loadByPath(2,/cache/i.png)");
    // The base64 URL is passed on unchanged. The SVG is percent-encoded, so it is decoded to
    // <svg/> and encoded again as base64, PHN2Zy8+, the form this native call takes.
    EXPECT_EQ(calls("loadByBase64"),
              "loadByBase64(3,data:image/png;base64,iVBO) loadByBase64(4,data:image/svg+xml;base64,PHN2Zy8+)");
    // The load event and `complete` follow the native decode, and the handler runs once.
    EXPECT_TRUE(runBool("seen.join() === 'a' && a.complete === true && a.nativeImage.nativeId === 1"));
}

TEST_F(LoadedWebGameTest, ExternalInterfaceBothWays)
{
    run("ExternalInterface.call('callNative', '{\"method\":\"goLogin\"}');");
    // The two arguments are wrapped in one JSON object. The value stays a string and is not
    // parsed, so its own quotes are escaped inside the outer text.
    EXPECT_EQ(calls("sendInfoToPlugin"),
              "sendInfoToPlugin({\"functionName\":\"callNative\",\"value\":\"{\\\"method\\\":\\\"goLogin\\\"}\"})");
    run("var received = [];"
        "tolvan_native.receivedPluginInfo = function (text) { received.push(text); };"
        "tolvan_native.invokeCallback('{\"functionName\":\"callJS\",\"value\":\"x\"}');");
    // In the other direction the text is handed to the page's function exactly as it came, without
    // being parsed.
    EXPECT_EQ(runString("received.join()"), "{\"functionName\":\"callJS\",\"value\":\"x\"}");
}

TEST_F(LoadedWebGameTest, StorageAndSockets)
{
    run("localStorage.setItem('k', 1); sessionStorage.setItem('k', 'session');");
    // Both storages hold the key 'k' with different values, so this fails if they shared one
    // store. A missing key reads as null.
    EXPECT_EQ(runString("localStorage.getItem('k') + ' ' + sessionStorage.getItem('k') + ' ' + localStorage.getItem('x')"),
              "1 session null");
    // Enumerated the way games list their saves.
    run("localStorage.setItem('save-2', 'b');"
        "var listed = function () { var names = [];"
        "  for (var i = 0; i < localStorage.length; ++i) names.push(localStorage.key(i));"
        "  return names.sort().join(',') + ' ' + localStorage.length; };");
    // The names are sorted in the helper, so the test does not depend on the order the store lists
    // them in. The session entry is not counted.
    EXPECT_EQ(runString("listed()"), "k,save-2 2");
    // With two entries the valid indexes are 0 and 1. The first index past the end and a negative
    // one both give null.
    EXPECT_TRUE(runBool("localStorage.key(2) === null && localStorage.key(-1) === null"));
    run("localStorage.removeItem('k');");
    EXPECT_EQ(runString("listed() + ' ' + localStorage.key(0)"), "save-2 1 save-2");
    run("localStorage.clear();");
    // The helper puts a space between the names and the count, so an empty list reads as a space
    // and a zero.
    EXPECT_EQ(runString("listed()"), " 0");
    // A key list that cannot be read lists nothing.
    run("tolvan_native.localStorageGetItemKeyList = function () { return 'not json'; };");
    EXPECT_EQ(runString("localStorage.length + ' ' + localStorage.key(0)"), "0 null");
    // The socket's `$connection` is driven by hand here in place of a network, and the handlers
    // note readyState to show that it has changed before they are called.
    run("var seen = []; var socket = new WebSocket('ws://h/s');"
        "socket.onopen = function () { seen.push('open ' + socket.readyState); };"
        "socket.onclose = function (e) { seen.push('close ' + e.code + ' ' + socket.readyState); };"
        "socket.onmessage = function (e) { seen.push('message ' + e.data + ' ' + e.origin); };"
        "socket.$connection.onopen(); socket.$connection.$onmsg('hi');"
        "socket.close(); seen.push('closing ' + socket.readyState);"
        "socket.$connection.$onclose();");
    // After close() the state is 2 and stays so until the connection reports the end, when it
    // becomes 3. The code 1005 is the WebSocket protocol's value for a close without a status.
    EXPECT_EQ(runString("seen.join('|')"), "open 1|message hi local|closing 2|close 1005 3");
}

TEST_F(LoadedWebGameTest, ColoursFontsAndDrawing)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The expected text is red, green, blue and alpha in hex without leading zeros: NAVY is
    // 000080ff and reads "80ff". Channels are clamped, so 300 becomes ff and -5 becomes 00, and
    // fractions are cut off: an alpha of 0.5 is 127.5 and gives 7f. A colour that cannot be read
    // becomes opaque white.
    const Case colours[] = {
        {"#f00", "ff0000ff"},       {"#00ff0080", "ff0080"},   {"#123456", "123456ff"},
        {"rgba(0,0,0,0.5)", "7f"},  {"rgb( 300, 20, -5 )", "ff1400ff"},
        {"hsl(0,100%,50%)", "ff0000ff"}, {"hsl(120, 100%, 25%)", "7f00ff"},
        {"NAVY", "80ff"},           {"unknown", "ffffffff"},   {"hsl(0,100,50)", "ffffffff"},
    };
    run("var ctx = tolvan_native.CanvasRenderingContext2D.create(false);");
    for (const Case& c : colours) {
        // Emptying the calls makes entry 0 the one that belongs to this colour.
        run(std::string("calls = []; ctx.fillStyle = '") + c.text + "';");
        // "2d.nativeSetFillStyle(" is 22 characters long, so the slice leaves the number alone.
        // The >>> 0 turns a negative 32-bit value into its unsigned form, without which a colour
        // with a high red byte could print with a minus sign.
        EXPECT_EQ(runString("(Number(callsOf('2d.nativeSetFillStyle')[0].slice(22, -1)) >>> 0).toString(16)"), c.expected)
            << c.text;
    }
    EXPECT_NE(log.all().find("parseColorString failed: (unknown)"), std::string::npos);
    EXPECT_NE(log.all().find("parseColorString error: hsl(0,100,50) (wrong format)"), std::string::npos);

    run("calls = []; ctx.font = 'bold 24px Arial'; ctx.font = 'bold 24px Arial'; ctx.font = 'italic 10px Arial, serif';"
        "ctx.textAlign = 'left'; ctx.textAlign = 'center'; ctx.lineWidth = '0'; ctx.lineWidth = [3];"
        "ctx.arc(1, 2, 3, 0, 1);");
    // Setting the same font again sends its size, bold and italic values once more, but not the
    // path, which goes out when the family changes. 'left' is not sent, as it is already in force.
    // A line width of 0 is ignored, and [3] is converted to the number 3. An arc without a
    // direction gets false.
    EXPECT_EQ(runString("calls.join(' ')"),
              "2d.nativeSetFontPath(Arial) 2d.nativeSetFontInfo(24,true,false) 2d.nativeSetFontInfo(24,true,false) "
              "2d.nativeSetFontPath(Arial, serif) 2d.nativeSetFontInfo(10,false,true) 2d.nativeSetTextAlign(center) "
              "2d.nativeSetLineWidth(3) 2d.nativeArc(1,2,3,0,1,false)");
    // The binding takes the direction last, as a bool.
    struct Arc {
        const char* call;
        const char* expected;
    };
    // The last script argument may be missing or of another type and is turned into a bool by its
    // truth value: 0 gives false, 'yes' gives true.
    const Arc arcs[] = {
        {"ctx.arc(10, 20, 5, 0, Math.PI)", "2d.nativeArc(10,20,5,0,3.141592653589793,false)"},
        {"ctx.arc(10, 20, 5, 1, 0, true)", "2d.nativeArc(10,20,5,1,0,true)"},
        {"ctx.arc(0, 0, 1, 0, 2, 0)", "2d.nativeArc(0,0,1,0,2,false)"},
        {"ctx.arc(0, 0, 1, 2, 0, 'yes')", "2d.nativeArc(0,0,1,2,0,true)"},
    };
    for (const Arc& arc : arcs) {
        run(std::string("calls = []; ") + arc.call + ";");
        EXPECT_EQ(runString("calls.join(' ')"), arc.expected) << arc.call;
    }
    // drawImage takes three, five or nine arguments. Four fit none of these forms and must throw,
    // so that nothing is drawn with misread values.
    EXPECT_EQ(runString("try { ctx.drawImage(new Image(), 1, 2, 3); } catch (e) { e.message }"), "ARGUMENTS_NUMBER_ERR");
    EXPECT_EQ(runString("try { ctx.drawImage(); } catch (e) { e.message }"), "INVALID_STATE_ERR");
    // A dirty size left out is the image's; one given as 0 stays 0 (nothing is written).
    run("calls = []; var data = new ImageData(10, 10); ctx.putImageData(data, 1, 2, 0, 0, 4); ctx.putImageData(data, 0, 0);"
        "ctx.putImageData(data, 0, 0, 0, 0, 0, 0);");
    // The last four numbers are the dirty rectangle. The first call gave a width of 4 and no
    // height, so the height becomes the image's 10.
    EXPECT_EQ(runString("calls.join(' ')"),
              "2d.nativePutImageData(bytes,10,10,1,2,0,0,4,10) 2d.nativePutImageData(bytes,10,10,0,0,0,0,10,10) "
              "2d.nativePutImageData(bytes,10,10,0,0,0,0,0,0)");
    // The sum checks two constants on two names at once: TEXTURE31 is TEXTURE0, 33984, plus 31,
    // and RGBA is 6408.
    EXPECT_EQ(runNumber("tolvan_native.WebGLRenderingContext.prototype.TEXTURE31 + WebGLRenderingContext.prototype.RGBA"),
              33984 + 31 + 6408);
    // Uploads from canvases copy themselves into the uploading context's texture unless the
    // copy answers false (the native copy answers undefined); images pass their native image.
    run("var gl = tolvan_native.WebGLRenderingContext.create(false); calls = [];"
        "var copies = []; var canvas = { copyTexImage2DToCurrentTexture: function (t, l, type, into) {"
        "  copies.push(t + ',' + l + ',' + type + (into === gl ? ',gl' : ''));"
        "  return copies.length > 1 ? undefined : false; } };"
        "gl.texImage2D(1, 0, 2, 3, 4, canvas); gl.texImage2D(1, 0, 2, 3, 4, canvas);"
        "var image = new Image(); gl.texImage2D(1, 0, 2, 3, 4, image);"
        "gl.texImage2D(1, 0, 2, 3, 4, 5, 6, 7, null); gl.texImage2D(1, 2);");
    // The first copy answers false, so a native upload with null follows. The second answers
    // undefined, which counts as done, and no upload is made. The image goes over as an object,
    // and the nine-argument form is passed through unchanged.
    EXPECT_EQ(runString("copies.join(' ') + ' | ' + calls.join(' ')"),
              "1,0,4,gl 1,0,4,gl | webgl.texImage2D(1,0,2,3,4,null) webgl.texImage2D(1,0,2,3,4,obj) "
              "webgl.texImage2D(1,0,2,3,4,5,6,7,null)");
    // Two arguments match no form of the call: nothing is uploaded, and the count is written to
    // the log.
    EXPECT_NE(log.all().find("texImage2D numargs = 2"), std::string::npos);
}

TEST_F(LoadedWebGameTest, ConsoleArgumentsEncodeForTheRemoteConsole)
{
    // Values that JSON can carry are left as they are. undefined and functions have no JSON form
    // and become small objects with a type number, the function with its name.
    EXPECT_EQ(runString("JSON.stringify(tolvan_native.encodeArgs(undefined, 1, 's', null, function named() {}))"),
              "{\"a\":[{\"t\":0},1,\"s\",null,{\"t\":4,\"v\":\"named\"}]}");
    // Objects are listed once in "o" and referred to by their index there, which is what lets an
    // object that holds itself be encoded. Numbers are given as objects are met: `o` is 0, the
    // array inside it 1, the typed array 2 and the map 3, and `self` points back to 0.
    EXPECT_EQ(runString("var o = {x: [1]}; o.self = o;"
                        "JSON.stringify(tolvan_native.encodeArgs(o, new Uint8Array(2), new Map([[1, 2]])))"),
              "{\"a\":[{\"t\":6,\"v\":0},{\"t\":6,\"v\":2},{\"t\":6,\"v\":3}],\"o\":["
              "{\"p\":{\"x\":{\"t\":6,\"v\":1},\"self\":{\"t\":6,\"v\":0}}},{\"t\":10,\"l\":1,\"p\":{\"0\":1}},"
              "{\"t\":32,\"l\":2,\"p\":{\"0\":0,\"1\":0}},{\"t\":12,\"s\":1,\"p\":{}}]}");
    // At most 100 objects are listed for one call, with the indexes 0 to 99. The 101st is replaced
    // by -1, which bounds the size of a message.
    EXPECT_EQ(runNumber("var many = []; for (var i = 0; i < 101; ++i) many.push({});"
                        "tolvan_native.encodeArgs.apply(null, many).a[100]"),
              -1);
}

TEST_F(LoadedWebGameTest, IndexedDbRequestsStoresAndCursors)
{
    // Like the runtime's databases, the stand-in answers in a later pass, with rows as JSON:
    // one object, an array for several, empty text for none.
    run("var seen = [];"
        "var records = {};"
        "var later = function (callback) { var args = [].slice.call(arguments, 1);"
        "  tolvan_native.addTimer(function () { callback.apply(null, args); }, 0, false); };"
        "var rows = function () { return Object.keys(records).sort().map(function (k) { return records[k]; }); };"
        "var database = {"
        "  store_getKeyPath: function () { return 'id'; },"
        "  db_version: function () { return 2; },"
        "  trans_begin: function () { return true; }, trans_commit: function () { return true; }, trans_abort: function () {},"
        "  db_createObjectStore: function (name) { seen.push('create ' + name); },"
        "  store_record: function (store, what, value) { return value; },"
        "  trans_objectStore: function (name) { return name === 'saves'; },"
        "  store_add: function (store, callbacks, value) { records[value.id] = value; later(callbacks.onSuccess, ''); },"
        "  store_get: function (store, callbacks, keyPath, key) {"
        "    later(callbacks.onSuccess, records[key] ? JSON.stringify(records[key]) : ''); },"
        "  store_count: function (store, callbacks, key) { later(callbacks.onSuccess, key === undefined ? rows().length : 0); },"
        "  store_openCursor: function (store, callbacks) { later(callbacks.onSuccess, JSON.stringify(rows())); }"
        "};"
        "tolvan_native.indexedDB = { open: function (name, version, callbacks) {"
        "  if (name === 'blocked') { later(callbacks.onError, -1); return; }"
        "  later(function () { callbacks.onUpgradeNeeded(database, 1); callbacks.onSuccess(database); }); } };"
        "var request = indexedDB.open('game', 2);"
        "request.onupgradeneeded = function (e) {"
        "  seen.push('upgrade ' + e.oldVersion + '>' + e.newVersion + ' ' + request.transaction.mode);"
        "  request.result.createObjectStore('saves', {keyPath: 'id'}); };"
        "request.onsuccess = function () {"
        "  var db = request.result;"
        "  var tx = db.transaction(['saves'], 'readwrite');"
        "  try { tx.objectStore('other'); } catch (e) { seen.push('other store ' + e.name); }"
        "  var store = tx.objectStore('saves');"
        "  try { store.add({name: 'x'}); } catch (e) { seen.push('no key ' + e.name); }"
        "  store.add({id: 1, name: 'one'}).onsuccess = function (e) { seen.push('added ' + e.target.result); };"
        "  store.add({id: 2, name: 'two'});"
        "  var got = store.get(2); got.onsuccess = function () { seen.push('got ' + got.result.name + ' ' + got.readyState); };"
        "  var missing = store.get(9); missing.onsuccess = function () { seen.push('missing ' + missing.result); };"
        "  var all = store.getAll(); all.onsuccess = function () { seen.push('all ' + all.result.length); };"
        "  var count = store.count(); count.onsuccess = function () { seen.push('count ' + count.result); };"
        "  var cursor = store.openCursor();"
        "  cursor.onsuccess = function () {"
        "    if (cursor.result) { seen.push('cursor ' + cursor.result.key + ' ' + cursor.result.value.name); cursor.result['continue'](); }"
        "    else seen.push('cursor end'); };"
        "  tx.oncomplete = function () { seen.push('complete'); };"
        "};"
        "indexedDB.open('blocked', 1).onblocked = function () { seen.push('blocked'); };"
        "for (var i = 0; i < 6; ++i) runTimers();");
    // The upgrade runs before the success handler. An unknown store and a record without its key
    // throw at the call itself, so they come before the results. An error of -1 from the open
    // reaches onblocked. Empty text becomes undefined for get, and a cursor walks the rows until
    // its result is empty. The transaction completes after its last request, not when its handler
    // returns.
    EXPECT_EQ(runString("seen.join('|')"),
              "upgrade 1>2 versionchange|create saves|other store NotFoundError|no key DataError|blocked|added 1|"
              "got two done|missing undefined|all 2|count 2|cursor 1 one|cursor 2 two|cursor end|complete");
}

// The layer over the runtime's own databases, on SQLite files in a temporary work directory:
// `db` is an open database with the store "s" (key path "id"), and settle() runs timers and
// the databases' answers until both are done.
class IndexedDbLayerTest : public LoadedWebGameTest {
protected:
    void SetUp() override
    {
        LoadedWebGameTest::SetUp();
        // The pool and the work directory are set up before anything is opened, since the open
        // below already creates a database file.
        createWorkerPool();
        FileTool::setWorkDirectory(log.home().file("games"));
        // Puts the runtime's own class on tolvan_native, the object through which the layer
        // reaches the native side.
        registerScriptClass(context, indexedDbScriptClass(), JSValueToObject(context, run("tolvan_native"), nullptr));
        // stored() notes the rows as id=value text. write() puts one row and returns its
        // transaction. A test that assigns oncomplete on the result replaces the handler set here,
        // which is why such tests push their own "complete" entry.
        run("var seen = [], db = null;"
            "var opening = indexedDB.open('queue', 1);"
            "opening.onupgradeneeded = function () { opening.result.createObjectStore('s', {keyPath: 'id'}); };"
            "opening.onsuccess = function () { db = opening.result; };"
            "function stored() {"
            "  db.transaction('s').objectStore('s').getAll().onsuccess = function (e) {"
            "    seen.push(e.target.result.map(function (r) { return r.id + '=' + r.v; }).join(' ')); }; }"
            "function write(id, v) {"
            "  var tx = db.transaction('s', 'readwrite');"
            "  tx.objectStore('s').put({id: id, v: v});"
            "  tx.oncomplete = function () { seen.push(id + ' complete'); };"
            "  return tx; }");
        // The open and its upgrade need several passes. Their result is not of interest here, but
        // the call also leaves `seen` empty for the test.
        settle();
        ASSERT_TRUE(runBool("db !== null"));
    }
    void TearDown() override
    {
        // The databases are closed first, while the worker pool and the script context they were
        // opened under still exist. The base class ends the context last.
        closeAllDatabases();
        destroyWorkerPool();
        LoadedWebGameTest::TearDown();
    }

    // Alternates timers and frame tasks, because an answer to one request may start the next. The
    // number of rounds is fixed and there is no check for idleness, so a test with a much longer
    // chain of requests would need more.
    std::string settle()
    {
        for (int round = 0; round < 30; ++round) {
            run("runTimers();");
            runFrameTasks();
        }
        // splice(0) empties the list as it reads it, so a second call reports just what happened
        // since the first.
        return runString("seen.splice(0).join('|')");
    }
};

// A put on a read-write transaction that waits behind another one takes its value when it is
// called: a value that cannot be cloned throws there, and a change made afterwards is not
// written. The database's later writes run as ever.
TEST_F(IndexedDbLayerTest, AWaitingTransactionTakesItsValuesWhenPutIsCalled)
{
    run("write(1, 'first');"
        "var second = db.transaction('s', 'readwrite'), store = second.objectStore('s');"
        "var value = {id: 2, v: 'as put'};"
        "store.put(value);"
        "value.v = 'changed later';"
        "try { store.put({id: 3, f: function () {}}); seen.push('not thrown'); } catch (e) { seen.push(e.name); }"
        "var loop = {id: 3}; loop.self = loop;"
        "try { store.add(loop); seen.push('not thrown'); } catch (e) { seen.push(e.name); }"
        "second.oncomplete = function () { seen.push('2 complete'); };"
        "write(4, 'later').oncomplete = function () { seen.push('4 complete'); stored(); };");
    // The two errors come first because they are thrown by the calls themselves, while the first
    // write is still pending. They do not end the transaction: row 2 is written with the value it
    // had at put(), and row 3 is absent. An object that holds itself is refused here, though
    // browsers can clone one.
    EXPECT_EQ(settle(), "DataCloneError|DataCloneError|1 complete|2 complete|4 complete|1=first 2=as put 4=later");
}

// A request that throws as its waiting transaction starts (here a page that replaced a method
// of the database) aborts that transaction with the error, and the next one writes.
TEST_F(IndexedDbLayerTest, ARequestThatThrowsAsItStartsEndsOnlyItsTransaction)
{
    // The database method is replaced after clear() has been called but before the waiting
    // transaction starts, so the error is thrown when the stored request is finally run, not at
    // the call.
    run("write(1, 'first');"
        "var second = db.transaction('s', 'readwrite'), store = second.objectStore('s');"
        "store.put({id: 2, v: 'undone'}).onerror = function (e) { seen.push('put ' + e.target.error.name); };"
        "store.clear().onerror = function (e) { seen.push('clear ' + e.target.error.name); };"
        "db.nativeDb.store_clear = function () { throw new Error('refused'); };"
        "second.onabort = function () { seen.push('2 abort ' + second.error.message); };"
        "write(3, 'later').oncomplete = function () { seen.push('3 complete'); stored(); };");
    // Both requests of the second transaction hear AbortError, even the put, which did not fail
    // itself. The transaction then reports the error that was thrown. Row 2 is not there
    // afterwards, and row 3 shows that the queue moved on.
    EXPECT_EQ(settle(), "1 complete|put AbortError|clear AbortError|2 abort refused|3 complete|1=first 3=later");
}

TEST_F(LoadedWebGameTest, AudioEventsArriveInALaterTimerPass)
{
    // audios[0] is the native player of the first sound, and its callbacks are called by hand. The
    // events must not reach the page from inside those calls.
    run("var seen = [];"
        "var sound = new Audio('http://h/s.mp3');"
        "sound.addEventListener('play', function (e) { seen.push('play ' + (e.target === sound)); });"
        "sound.onended = function () { seen.push('ended'); };"
        "answerDownload(0, '/cache/s.mp3');"
        "var copy = sound.cloneNode();"
        "sound.src = 'http://h/other.mp3';"
        "sound.play();"
        "audios[0].callbacks.onPlay(); audios[0].callbacks.onEnd();"
        "new Audio('data:audio/wav;base64,UklGRg==');"
        "var onTime = function () {}; sound.addEventListener('timeupdate', onTime);"
        "sound.removeEventListener('timeupdate', onTime);"
        "seen.push('before timers');"
        "runTimers();");
    // "before timers" stands first although both native callbacks had been called by then. The
    // target of the event is the element, not the native player.
    EXPECT_EQ(runString("seen.join('|')"), "before timers|play true|ended");
    // The clone of a downloaded sound loads the same file at once; a second source is ignored.
    EXPECT_EQ(calls("audio.load"), "audio.load(/cache/s.mp3) audio.load(/cache/s.mp3)");
    // One download for the whole test: the clone reuses the file, and the second source starts
    // nothing.
    EXPECT_EQ(calls("loadResource"), "loadResource(http://h/s.mp3,get,undefined,undefined,undefined)");
    EXPECT_EQ(calls("audio.play"), "audio.play()");
    // A data: URL is not downloaded (it would be taken for a path): the element fails at once.
    EXPECT_EQ(calls("audio.onLoadError"), "audio.onLoadError()");
    // Time updates are asked for while a listener wants them.
    EXPECT_EQ(calls("audio.onSetTimeCallback"), "audio.onSetTimeCallback(true) audio.onSetTimeCallback(false)");
}

TEST_F(LoadedWebGameTest, ADownloadThatTimesOutIsTheElementsError)
{
    // Describes one kind of element whose download is left to time out. Each kind reports its
    // failure in its own way, so the check is part of the case.
    struct Case {
        const char* kind;
        const char* start;   // makes the element, which starts its download
        const char* failed;  // true once the element heard its error
    };
    const Case cases[] = {
        {"image", "var image = new Image(); image.onerror = function () { heard = true; }; image.src = 'http://h/t.png?token=secret';",
         "heard"},
        {"audio", "new Audio('http://h/t.mp3');", "audios[audios.length - 1].failed === true"},
        {"archive", "nativeLoadArchive('http://h/t.zip', {success: function () {}, error: function () { heard = true; }});",
         "heard"},
    };
    // The audio case has no page handler to set `heard`, so the native player's error method is
    // replaced to leave a mark on the player itself.
    run("var heard; tolvan_native.NativeAudio.prototype.onLoadError = function () { this.failed = true; };");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The flag is cleared for each case, so that a failure heard by an earlier one cannot pass
        // for this one.
        run(std::string("heard = false;") + c.start);
        run("timeoutDownload(downloads.length - 1);");
        EXPECT_TRUE(runBool(c.failed));
    }
    // A timeout is logged with the code 0. The image was asked for with a query, and the line must
    // name the address without it.
    for (const char* url : {"http://h/t.png", "http://h/t.mp3", "http://h/t.zip"})
        EXPECT_NE(log.all().find(std::string("Downloading ") + url + " FAILED. errorCode: 0"), std::string::npos) << url;
    // Looks through the whole log, so the query value must not appear in any other line either.
    EXPECT_EQ(log.all().find("secret"), std::string::npos);
}

} // namespace
} // namespace tolvan::test
