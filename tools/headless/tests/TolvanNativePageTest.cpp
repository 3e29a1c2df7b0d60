// A mini-game page run by the headless runner that calls every tolvan_native function in
// table order and prints its answers; the test compares them, and the log lines of the
// rows that log, with the table. The page comes as a plug-in, which runs before the game
// is launched; its timers show the frames in which they fire.

#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tolvan::test {
namespace {

const char* const page = R"JS(
var n = tolvan_native;
function show(v) { return v === undefined ? 'undefined' : JSON.stringify(v); }
function row(name, answer) { console.log('row ' + name + ' ' + show(answer)); }
var calls = [
  ['getUserAgent', function () { return /^Mozilla\/5\.0 \(X11; Linux \S+\) .* TolvanNative$/.test(n.getUserAgent()); }],
  ['getPlatform', function () { return n.getPlatform(); }],
  ['getSystemInfo', function () { return Object.keys(JSON.parse(n.getSystemInfo())).join(); }],
  ['getVersion', function () { return n.getVersion(); }],
  ['loglevel', function () { return n.loglevel('INFO'); }],
  ['reload', null],
  ['alert', function () { return n.alert('headless alert'); }],
  ['enableConsole', function () { return n.enableConsole(false); }],
  ['loadArchive', function () { return n.loadArchive('x.zip'); }],
  ['setKeepScreenOn', function () { return n.setKeepScreenOn(false); }],
  ['getBatteryInfo', function () { return n.getBatteryInfo(function () {}, true); }],
  ['setClipboardData', function () { return n.setClipboardData('x'); }],
  ['getClipboardData', function () { return n.getClipboardData(); }],
  ['onNetworkStatusChange', function () { return n.onNetworkStatusChange(function () {}); }],
  ['getNetworkType', function () { return /^(NotReachable|ReachableViaWWAN|ReachableViaWiFi)$/.test(n.getNetworkType()); }],
  ['setScreenBrightness', function () { return n.setScreenBrightness(0.5); }],
  ['getScreenBrightness', function () { return n.getScreenBrightness(); }],
  ['startSensor', function () { return n.startSensor(1, 2); }],
  ['stopSensor', function () { return n.stopSensor(1); }],
  ['vibrate', function () { return n.vibrate(1); }],
  ['btoa_atob', function () { return [n.btoa_atob('\u00e9', true), n.btoa_atob('\u20ac', true), n.btoa_atob('6Q==', false)]; }],
  ['getLaunchOptionsSync', function () { return n.getLaunchOptionsSync(); }],
  // The mini-game layer takes these two away before the plug-in runs.
  ['require', function () { return typeof n.require; }],
  ['requireSource', function () { return typeof n.requireSource; }],
  ['gc', function () { return n.gc(); }],
  ['getWindowInnerWidth', function () { return n.getWindowInnerWidth(); }],
  ['getWindowInnerHeight', function () { return n.getWindowInnerHeight(); }],
  ['setCanvasWidth', function () { return n.setCanvasWidth(320); }],
  ['setCanvasHeight', function () { return n.setCanvasHeight(240); }],
  ['setCanvasStyleLeft', function () { return n.setCanvasStyleLeft(1); }],
  ['setCanvasStyleTop', function () { return n.setCanvasStyleTop(2); }],
  ['setCanvasStyleWidth', function () { return n.setCanvasStyleWidth(-320); }],
  ['setCanvasStyleHeight', function () { return n.setCanvasStyleHeight(240); }],
  ['getCanvasStyleTop', function () { return n.getCanvasStyleTop(); }],
  ['getCanvasStyleLeft', function () { return n.getCanvasStyleLeft(); }],
  ['getCanvasStyleWidth', function () { return n.getCanvasStyleWidth(); }],
  ['getCanvasStyleHeight', function () { return n.getCanvasStyleHeight(); }],
  ['setCanvasStyleTransform', function () { return n.setCanvasStyleTransform(1, 0, 0, 1, 0, 0); }],
  ['getDevicePixelRatio', function () { return n.getDevicePixelRatio(); }],
  ['nrSetCanvasScaleFactor', function () { return n.nrSetCanvasScaleFactor(1, 1, 1); }],
  ['getOption', function () { return [n.getOption('runtime.mode'), n.getOption('absent')]; }],
  ['setFrameRate', function () { return n.setFrameRate(60); }],
  ['setOnUpdate', function () { return n.setOnUpdate(tick); }],
  ['loadResource', function () { return n.loadResource('only', 'three', 'args'); }],
  ['loadResourceSync', function () { return n.loadResourceSync('x', 'GET', '', '', false, 0, 0); }],
  ['httpRequest', function () { return n.httpRequest('x', 'GET', '', '', false, 0, 0); }],
  ['abortNetworkTask', function () { return n.abortNetworkTask(12345); }],
  ['readResource', function () { return n.readResource('missing.txt', { onError: function (t) { console.log('read error [' + t + ']'); } }, 0, false); }],
  ['addTimer', function () { return n.addTimer('not a function', 0, false); }],
  ['removeTimer', function () { return n.removeTimer(999); }],
  ['performanceNow', function () { return typeof n.performanceNow(); }],
  ['log', function () { return [n.log(3, 'page error line'), n.log(7, 'dropped')]; }],
  ['sendInfoToPlugin', function () { return n.sendInfoToPlugin('{"functionName":"nobody","value":"v"}'); }],
  ['localStorageGetItemKeyList', function () { return n.localStorageGetItemKeyList(); }],
  ['localStorageSetItem', function () { return n.localStorageSetItem('k', 'v'); }],
  ['localStorageGetItem', function () { return [n.localStorageGetItem('k'), n.localStorageGetItem('absent')]; }],
  ['localStorageRemoveItem', function () { return n.localStorageRemoveItem('k'); }],
  ['localStorageClear', function () { return n.localStorageClear(); }],
  ['sessionStorageSetItem', function () { return n.sessionStorageSetItem('s', 'w'); }],
  ['sessionStorageGetItem', function () { return [n.sessionStorageGetItem('s'), n.sessionStorageGetItem('absent')]; }],
  ['sessionStorageRemoveItem', function () { return n.sessionStorageRemoveItem('s'); }],
  ['sessionStorageClear', function () { return n.sessionStorageClear(); }],
  ['capability', function () { return n.capability('Promise'); }],
  ['sendFpsLog', function () { return n.sendFpsLog('panel', 0); }],
  ['nrInit', function () { return n.nrInit(); }],
  ['nrSetRenderMode', function () { return n.nrSetRenderMode(0); }],
  ['nrResize', function () { return n.nrResize(1, 1); }],
  ['nrUpdate', function () { return n.nrUpdate(new Int32Array(2)); }],
  ['nrUpdateCallbackList', function () { return n.nrUpdateCallbackList(0); }],
  ['nrRender', function () { return n.nrRender(); }],
  ['nrRenderDisplayObject', function () { return n.nrRenderDisplayObject(1, 0, false, 0, 0, 0, 0); }],
  ['nrRenderDisplayObject2', function () { return n.nrRenderDisplayObject2(1, 0, 0, false); }],
  ['nrSendTextFieldData', function () { return n.nrSendTextFieldData(1, 't'); }],
  ['nrLocalToGlobal', function () { return n.nrLocalToGlobal(1, 0, 0); }],
  ['nrGlobalToLocal', function () { return n.nrGlobalToLocal(1, 0, 0); }],
  ['nrGetPixels', function () { return n.nrGetPixels(0, 0, 1, 1, new Uint8Array(4)); }],
  ['nrActiveBuffer', function () { return n.nrActiveBuffer(0, 0, 0); }],
  ['nrAddCustomImageData', function () { return n.nrAddCustomImageData(new Uint8Array(4), 1, 1, 0, 0); }],
  ['nrSetCustomFont', function () { return n.nrSetCustomFont('f', 'f.ttf'); }],
  ['nrGetTextFieldWidth', function () { return n.nrGetTextFieldWidth(1); }],
  ['nrGetTextFieldHeight', function () { return n.nrGetTextFieldHeight(1); }],
  ['nrGetTextWidth', function () { return n.nrGetTextWidth(1); }],
  ['nrGetTextHeight', function () { return n.nrGetTextHeight(1); }],
  ['toDataUrl', function () { return [n.toDataUrl(new Uint8Array(4), 1, 1).slice(0, 22), n.toDataUrl(new Uint8Array(3), 1, 1)]; }],
  ['saveToFile', function () { return n.saveToFile('ignored.png', 'data:text/plain;base64,eA=='); }],
];
var frame = 0;
function tick() { frame++; n.setOnUpdate(tick); return true; }
var names = Object.keys(n);
// The bootstrap adds its hooks (launch, invokeCallback) after the 85 native functions.
console.log('functions ' + calls.every(function (c, i) { return names[i] === c[0]; }) + ' ' + calls.length);
calls.forEach(function (call, i) {
  if (names[i] !== call[0]) console.log('order ' + i + ' ' + names[i] + ' != ' + call[0]);
  if (call[1]) row(call[0], call[1]());
});
var timerLines = [];
var every = n.addTimer(function () {
  console.log('timer every frame ' + frame);
  if (frame >= 2) n.removeTimer(every);
}, 0, true);
n.addTimer(function () {
  console.log('timer adder frame ' + frame);
  n.addTimer(function () { console.log('timer added frame ' + frame); }, 0, false);
}, 0, false);
n.launch = function () { console.log('game launched after the page'); };
console.log('page done');
)JS";

// Whole lines of standard output, in the order they must appear. Rows left out, such as
// setCanvasWidth, are still called but their answers are not compared. An undefined answer prints
// as undefined by itself but as null inside an array, hence [null,null] for log. The read error
// line stands before its own row because onError runs before readResource returns. In the timer
// lines the update callback has already counted the frame when timers fire, so the first ones say
// 1; a timer added by a timer with delay 0 waits for the next frame, so it says 2.
const char* const expectedLines[] = {
    "JS:INFO:functions true 85",
    "JS:INFO:row getUserAgent true",
    "JS:INFO:row getPlatform \"Linux\"",
    "JS:INFO:row getSystemInfo \"brand,model,platform,system,orientation,language,physicalScreen,idfv,idfa\"",
    "JS:INFO:row getVersion \"1.0.1\"",
    "JS:INFO:row loglevel undefined",
    "JS:INFO:row alert undefined",
    "JS:INFO:row enableConsole undefined",
    "JS:INFO:row loadArchive false",
    "JS:INFO:row setKeepScreenOn undefined",
    "JS:INFO:row getBatteryInfo undefined",
    "JS:INFO:row setClipboardData false", // no display: nothing was copied
    "JS:INFO:row getClipboardData \"\"",
    "JS:INFO:row onNetworkStatusChange undefined",
    "JS:INFO:row getNetworkType true",
    "JS:INFO:row setScreenBrightness undefined",
    "JS:INFO:row getScreenBrightness 1",
    "JS:INFO:row startSensor undefined",
    "JS:INFO:row stopSensor undefined",
    "JS:INFO:row vibrate undefined",
    "JS:INFO:row btoa_atob [\"6Q==\",\"\",\"\u00e9\"]",
    "JS:INFO:row getLaunchOptionsSync \"\"",
    "JS:INFO:row require \"undefined\"",
    "JS:INFO:row requireSource \"undefined\"",
    "JS:INFO:row gc undefined",
    "JS:INFO:row getWindowInnerWidth 320",
    "JS:INFO:row getWindowInnerHeight 240",
    "JS:INFO:row getCanvasStyleTop 2",
    "JS:INFO:row getCanvasStyleLeft 1",
    "JS:INFO:row getCanvasStyleWidth 320",
    "JS:INFO:row getCanvasStyleHeight 240",
    "JS:INFO:row getDevicePixelRatio 1",
    "JS:INFO:row getOption [\"1\",null]",
    "JS:INFO:row setOnUpdate undefined",
    "JS:INFO:row loadResource undefined",
    "JS:INFO:row loadResourceSync undefined",
    "JS:INFO:row httpRequest -1",
    "JS:INFO:read error []",
    "JS:INFO:row readResource undefined",
    "JS:INFO:row addTimer 0",
    "JS:INFO:row performanceNow \"number\"",
    "JS:ERROR:page error line",
    "JS:INFO:row log [null,null]",
    "JS:INFO:row localStorageGetItemKeyList \"[]\"",
    "JS:INFO:row localStorageGetItem [\"v\",null]",
    "JS:INFO:row sessionStorageGetItem [\"w\",null]",
    "JS:INFO:row capability false",
    "JS:INFO:row nrLocalToGlobal \"0,0\"",
    "JS:INFO:row nrAddCustomImageData 1",
    "JS:INFO:row nrGetTextHeight -1",
    "JS:INFO:row toDataUrl [\"data:image/png;base64,\",\"\"]",
    "JS:INFO:row saveToFile undefined",
    "JS:INFO:page done",
    "JS:INFO:game launched after the page",
    "JS:INFO:timer every frame 1",
    "JS:INFO:timer adder frame 1",
    "JS:INFO:timer every frame 2",
    "JS:INFO:timer added frame 2",
};

// Runtime log lines (standard error) that the rows write.
const char* const expectedLogLines[] = {
    ":ERROR:TolvanNative::getBatteryInfo",
    ":ERROR:TolvanNative::setScreenBrightness",
    ":ERROR:TolvanNative::getScreenBrightness",
    ":ERROR:TolvanNative::startSensor",
    ":ERROR:TolvanNative::stopSensor",
    ":ERROR:TolvanNative::vibrate",
    ":ERROR:TolvanNative::setFrameRate",
    ":WARNING:TolvanNative.loadResource() : wrong number of arguments",
    ":WARNING:nobody is not found.",
    ":WARNING:alert without a display: headless alert",
    ":ERROR:customRender render root is nullptr",
    ":ERROR:sendTextFieldData DEPRECATE TEXTFIELD INTERFACE !! ",
};

// Splits at newlines and drops them, so a line can be compared whole with an expected string.
// Empty lines in the middle are kept and a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b". Empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Packs the page as a plug-in archive, runs it for four frames, then checks three things: the
// expected output lines in order, the lines that must not appear, and the log lines on standard
// error. The setup steps and the start of the runner are assertions, since nothing after them
// means anything if they fail; the comparisons are expectations, so one run reports every
// mismatch.
TEST(TolvanNativePageTest, EveryFunctionAnswersAsTheTableSaysAndTimersFireInTheirFrames)
{
    TempHome home;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python reads it. A named stream would still be open, perhaps with unwritten
    // text, when the archive is made.
    std::ofstream(home.file("plugin.js")) << page;
    // Changing into the folder first lets the script be added by its bare name, so it sits at the
    // root of the archive as plugin.js rather than under the temporary folder's path.
    const std::string zip = "cd " + home.path() + " && python3 -c \"import zipfile; z = zipfile.ZipFile('page.zip', 'w');"
                            " z.write('plugin.js'); z.close()\"";
    // Zero means that both the change of folder and Python succeeded, as && passes on the failure
    // of either.
    ASSERT_EQ(system(zip.c_str()), 0);

    const std::string errors = home.file("stderr.txt");
    // Several expected answers depend on these arguments: --size gives the inner width 320 and
    // height 240. The timers need two frames; the other two leave room for a repeating timer that
    // failed to stop to show itself. Standard error goes to a file of its own, so runtime log
    // lines cannot mix with the page's output and are searched separately.
    const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN)
        + " --mode minigame --size 320x240 --frames 4 --option pluginPath=" + home.file("page.zip")
        + " http://127.0.0.1:9/game 2>" + errors);
    const std::string& out = run.out;
    // -1: the runner could not be started or did not exit by itself.
    ASSERT_NE(run.status, -1) << out;
    // Another exit status is recorded without stopping the test, so the comparisons below still
    // show how far the page got.
    EXPECT_EQ(run.status, 0) << out;

    // The expected lines appear in this order (other lines may come between them).
    const std::vector<std::string> lines = linesOf(out);
    size_t at = 0;
    for (const char* expected : expectedLines) {
        // When nothing matches, the search returns the end, so the index equals lines.size() and
        // the check below fails. A line that appears only before the cursor counts as missing too.
        // The cursor is at most lines.size(), so the starting position is valid even after a match
        // on the last line.
        const size_t found = size_t(std::find(lines.begin() + long(at), lines.end(), expected) - lines.begin());
        EXPECT_LT(found, lines.size()) << "missing or out of order: " << expected << "\n" << out;
        // After a miss the cursor stays where it was. Moving it to the end would make every later
        // expected line fail as well and hide which one is really absent.
        if (found < lines.size())
            at = found + 1;
    }
    for (const std::string& line : lines) {
        // The page writes such a line for each name that is not at its table index, so a failure
        // here shows which function moved, where the "functions" line says only true or false.
        // Searching backwards from position 0 can match only at the start of the line.
        EXPECT_EQ(line.rfind("JS:INFO:order ", 0), std::string::npos) << line;
        // The page logs this word at level 7, which must print nothing, while its level 3 message
        // must come out as JS:ERROR. The word may not occur anywhere in a line, whatever prefix it
        // has.
        EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
        // The repeating timer removes itself from inside its own callback once the frame count
        // reaches 2, so frame 3 is the first in which a removal that did not work would show.
        EXPECT_EQ(line.rfind("JS:INFO:timer every frame 3", 0), std::string::npos) << line; // cleared itself
    }

    std::ifstream errorFile(errors);
    std::stringstream errorText;
    // If the file is empty or could not be opened, nothing is copied and the text stays empty, so
    // each expected log line below is reported as missing.
    errorText << errorFile.rdbuf();
    // Unlike the output lines, these are looked up as substrings and in no particular order, so
    // whatever the logger writes before the level is ignored. Each search covers the whole text,
    // and one occurrence is enough.
    for (const char* logLine : expectedLogLines)
        EXPECT_NE(errorText.str().find(logLine), std::string::npos) << logLine << "\n" << errorText.str();
}

} // namespace
} // namespace tolvan::test
