// The option map, the work directory, the player states with their events, the frame, and
// the graphics the context gives WebGL.

#include "base/FrameTasks.h"
#include "base/RuntimeOptions.h"
#include "base/WorkerPool.h"
#include "platform/AppPaths.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/MemoryUsageInfo.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/overlay/FpsBoard.h"
#include "runtime/graphics/overlay/TolvanSplash.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/Network.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tolvan::test {
namespace {

namespace fs = std::filesystem;

// A string has two separate readings, and neither follows from the other. "2" is the integer 2 but
// not true, and "YES" is true but the integer 0. Integers take the leading digits, so "12px" gives
// 12, and a value with none, such as "abc", gives 0 and not the caller's default.
TEST(RuntimeOptionsTest, ReadsBooleansAndIntegersByTheirRules)
{
    // The options live behind static calls and outlast a test, so the map is emptied before the
    // rows and again after them.
    RuntimeOptions::clear();
    struct Row {
        const char* value;
        bool asBool;
        int64_t asInt;
    };
    const Row rows[] = {
        {"YES", true, 0}, {"yes", true, 0}, {"True", true, 0}, {"TRUE", true, 0}, {"1", true, 1},
        {"2", false, 2},  {"on", false, 0}, {"", false, 0},    {"NO", false, 0},  {"12px", false, 12},
        {"abc", false, 0}, {"-3", false, -3},
    };
    for (const Row& row : rows) {
        RuntimeOptions::set("key", row.value);
        // The default passed in is the opposite of the expected answer, so a lookup that wrongly
        // fell back to it would fail the row. This is also what shows that an unrecognised value
        // such as "on" means false and not "use the default".
        EXPECT_EQ(RuntimeOptions::getBoolOption("key", !row.asBool), row.asBool) << row.value;
        // 99 is the answer of no row, so a fallback to the default would show here too.
        EXPECT_EQ(RuntimeOptions::getIntOption("key", 99), row.asInt) << row.value;
    }
    // An absent key hands back whatever default was given. Both booleans are tried because a fixed
    // answer would satisfy one of them.
    EXPECT_TRUE(RuntimeOptions::getBoolOption("absent", true));
    EXPECT_FALSE(RuntimeOptions::getBoolOption("absent", false));
    EXPECT_EQ(RuntimeOptions::getIntOption("absent", 7), 7);
    EXPECT_FALSE(RuntimeOptions::findOptionValue("absent").has_value());
    RuntimeOptions::clear();
}

TEST_F(PlayerTest, WorkDirectoryFollowsTheMode)
{
    struct Row {
        const char* mode; // null: absent
        const char* work;
        bool miniGameRoots;
    };
    // Any mode other than 0 is a mini-game and gets the mini-game layout in a folder of its own.
    const Row rows[] = {{nullptr, "games/", false}, {"abc", "games/", false}, {"0", "games/", false},
                        {"1", "minigame/", true},   {"2", "minigame/", true}};
    for (const Row& row : rows) {
        std::map<std::string, std::string> options;
        // The null row leaves the option out of the map altogether, which is a different case from
        // a mode with an unreadable value. Both must end up in the ordinary "games/" folder.
        if (row.mode)
            options["runtime.mode"] = row.mode;
        startPlayer(options);
        const std::string library = AppPaths::libraryDir();
        EXPECT_EQ(FileTool::getWorkDirectory(), library + "/" + row.work) << (row.mode ? row.mode : "absent");
        EXPECT_EQ(context().isMiniGame(), row.miniGameRoots);
        // The comparison works both ways: a mini-game must have each of these folders, and an
        // ordinary game must have none of them.
        for (const char* root : {"user", "cache", "tmp", "package", "subpacks"})
            EXPECT_EQ(fs::is_directory(library + "/minigame/" + root), row.miniGameRoots) << root;
        // The player goes before the folders it works in. Removing the library lets each row start
        // from nothing; otherwise mode "2" would find the folders made by mode "1" and pass
        // without creating its own.
        player().destroy();
        RuntimeOptions::clear();
        fs::remove_all(library);
    }
}

// The key is read through a static FileTool call and not from the player, so one player could
// leave it behind for the next. The second start, without the option, must not see "k3y".
TEST_F(PlayerTest, StartStoresThePackageKeyAndClearsItWithoutTheOption)
{
    startPlayer({{"encKey", "k3y"}});
    EXPECT_EQ(FileTool::packageKey(), "k3y");
    player().destroy();
    RuntimeOptions::clear();
    startPlayer();
    EXPECT_EQ(FileTool::packageKey(), "");
}

// What a game's scripts can read, in both modes: the game's own files, never the
// deployment's settings, the Library's Preferences, other games' folders or a script that
// happens to lie in the process's working directory.
TEST_F(PlayerTest, ScriptsReachOnlyTheGamesOwnFiles)
{
    // An ofstream does not create missing folders, so the parents are made first. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk when the helper
    // returns.
    auto write = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    };
    const std::string bundle = home->file("bundle");
    write(bundle + "/Settings.plist", "<plist><dict><key>ChannelKey</key><string>secret</string></dict></plist>");
    write(bundle + "/game/data.txt", "game data");
    const char* previousResources = getenv("TOLVAN_RESOURCES");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointer is used only to tell whether the variable was set at all.
    const std::string keptResources = previousResources ? previousResources : "";
    setenv("TOLVAN_RESOURCES", bundle.c_str(), 1);
    const std::string library = AppPaths::libraryDir();
    // The forbidden files really exist. An "error" for them therefore comes from the rule about
    // paths and not from a missing file.
    write(library + "/Preferences/standard.plist", "session");
    write(library + "/games/other.example/cache.txt", "other game");
    const std::string cwd = home->file("cwd");
    // Running this script would leave a global behind, so typeof fromCwd shows whether require
    // found it through the working directory.
    write(cwd + "/cwd.js", "var fromCwd = true;");
    const fs::path keptCwd = fs::current_path();
    // The working directory belongs to the whole process, so it is put back at the end of the test
    // for those that follow.
    fs::current_path(cwd);

    struct Row {
        const char* mode;
        const char* call; // "{work}", "{library}" and "{bundle}" are replaced
        const char* answer;
    };
    const Row rows[] = {
        {"0", "read('game/data.txt')", "game data"},
        {"0", "read('{work}own.txt')", "own"},
        {"0", "read('Settings.plist')", "error"},
        {"0", "read('{bundle}/Settings.plist')", "error"},
        {"0", "read('./Settings.plist')", "error"},
        {"0", "read('{library}/Preferences/standard.plist')", "error"},
        {"0", "tolvan_native.require('cwd.js'), typeof fromCwd", "undefined"},
        {"1", "read('{work}user/save.txt')", "own"},
        {"1", "read('game/data.txt')", "game data"},
        {"1", "read('{library}/Preferences/standard.plist')", "error"},
        {"1", "read('{library}/games/other.example/cache.txt')", "error"},
        {"1", "tolvan_native.require('cwd.js'), typeof fromCwd", "undefined"},
    };
    // Each row gets a player of its own, because the work directory depends on the mode and a
    // global set by one row's script must not reach the next.
    for (const Row& row : rows) {
        startPlayer({{"runtime.mode", row.mode}});
        // The path is known only once the player has started. It ends in a slash, so "own.txt" is
        // appended directly and "{work}own.txt" in a row needs no separator.
        const std::string work = FileTool::getWorkDirectory();
        write(work + "own.txt", "own");
        write(work + "user/save.txt", "own");
        std::string call = row.call;
        // Only the first occurrence of each token is replaced, which is enough while no row names
        // the same token twice.
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"{work}", work}, {"{library}", library}, {"{bundle}", bundle}})
            if (size_t at = call.find(token); at != std::string::npos)
                call.replace(at, token.size(), value);
        // read returns straight after the call, so the callbacks have to run within readResource.
        // If neither did, the answer would be 'none', which no row expects.
        evaluate("function read(path) { var got = 'none';"
                 " tolvan_native.readResource(path, { onSuccess: function (t) { got = t; }, onError: function () { got = 'error'; } }, 0, false);"
                 " return got; }");
        EXPECT_EQ(evaluate(call), row.answer) << row.mode << ": " << call;
        player().destroy();
        RuntimeOptions::clear();
    }
    // The row checks are EXPECTs, which do not leave the test on failure, so a failed row still
    // gets as far as restoring the directory and the variable.
    fs::current_path(keptCwd);
    if (previousResources)
        setenv("TOLVAN_RESOURCES", keptResources.c_str(), 1);
    else
        unsetenv("TOLVAN_RESOURCES");
}

// gameLoadFont answers with JSON holding the font's name and path, and a refusal is the same
// object with both left blank. The script therefore gets an object to parse in either case.
TEST_F(PlayerTest, FontFilesComeOnlyFromTheGamesOwnPlaces)
{
    const std::string system = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    // The test needs this font installed and fails at once without it, before a player is started.
    ASSERT_TRUE(fs::exists(system));
    startPlayer({{"runtime.mode", "0"}});
    const std::string work = FileTool::getWorkDirectory();
    fs::create_directories(work + "fonts");
    // The copy has the same bytes as the system font, so the different answers for the two can
    // come only from where the file lies.
    fs::copy_file(system, work + "fonts/own.ttf", fs::copy_options::overwrite_existing);
    struct Row {
        std::string path;
        std::string json;
    };
    // The third path leads to the very file the first row loads, yet it is refused for going
    // through "..". The last is a family name and not a path, and it is refused as well.
    const Row rows[] = {
        {work + "fonts/own.ttf", "{\"name\":\"LiberationSans\",\"path\":\"" + work + "fonts/own.ttf\"}"},
        // A system font file is a font of the system, not a file a script may name.
        {system, "{\"name\":\"\",\"path\":\"\"}"},
        {work + "fonts/../fonts/own.ttf", "{\"name\":\"\",\"path\":\"\"}"},
        {"Liberation Sans", "{\"name\":\"\",\"path\":\"\"}"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(evaluate("tolvan_native.CanvasRenderingContext2D.gameLoadFont('" + row.path + "')"), row.json)
            << row.path;
    player().destroy();
}

TEST_F(PlayerTest, DebugMarkerMovesTheWorkDirectoryToDocuments)
{
    // The marker folder must be there before the start, since the work directory is already
    // checked right after it.
    fs::create_directories(AppPaths::documentsDir() + "/tolvan_internal");
    startPlayer();
    EXPECT_TRUE(context().debugMode());
    EXPECT_EQ(FileTool::getWorkDirectory(), AppPaths::documentsDir() + "/games/");
}

TEST_F(PlayerTest, MiniGameStartingEventIsDeliveredBeforeAnyScript)
{
    startPlayer({{"runtime.mode", "1"}});
    // The state is "starting" as soon as the player has started, while its event is looked for
    // after the first frame. No script is evaluated in this test, so the event cannot depend on
    // one.
    EXPECT_EQ(context().playerState(), PlayerStarting);
    frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "@onState");
    EXPECT_EQ(events[0].second, "{\"state\":\"starting\"}");
}

TEST_F(PlayerTest, DrawingTickMovesStartingToRunningWithTheColourOnScreen)
{
    // Mini-game mode starts in "starting" without an entry page to wait for.
    startPlayer({{"runtime.mode", "1"}});
    EXPECT_EQ(context().playerState(), PlayerStarting);
    // A tick is used up when it runs, so the function registers itself again each time to draw in
    // later frames as well.
    evaluate("function tick(t) { testClear(1, 0, 0, 1); testSetTick(tick); return true; } testSetTick(tick);");
    frame();
    EXPECT_EQ(context().playerState(), PlayerRunning);
    const Rgba red{255, 0, 0, 255};
    EXPECT_EQ(screenPixel(10, 10), red);
    // A second drawing frame gives a repeated "running" event the chance to appear. The exact list
    // below would then fail, so each state must be reported once.
    frame();
    std::vector<std::string> states;
    for (const auto& event : events)
        if (event.first == "@onState")
            states.push_back(event.second);
    const std::vector<std::string> expected = {"{\"state\":\"starting\"}", "{\"state\":\"running\"}"};
    EXPECT_EQ(states, expected);
}

// The fade depends on drawing and not on time or the number of frames: the first frame has no tick
// and leaves the splash whole, and the second draws and starts the fade.
TEST_F(PlayerTest, SplashFadesOnTheFirstDrawnFrame)
{
    startPlayer({{"runtime.mode", "1"}, {"tolvan.logo", "1"}});
    TolvanSplash* splash = context().splash();
    ASSERT_NE(splash, nullptr);
    frame();
    EXPECT_TRUE(splash->active());
    EXPECT_FALSE(splash->fadeOutStarted()) << "nothing drawn yet";
    evaluate("function tick(t) { testClear(1, 0, 0, 1); testSetTick(tick); return true; } testSetTick(tick);");
    frame();
    EXPECT_EQ(context().playerState(), PlayerRunning);
    EXPECT_TRUE(splash->fadeOutStarted()) << "the drawn flag starts the fade";
    // While it shows, the splash owns the screen: the game's red is cleared away.
    EXPECT_EQ(screenPixel(2, 2), (Rgba{0, 0, 0, 0}));
}

TEST_F(PlayerTest, PanelDrawsOverTheGameUntilSwitchedOff)
{
    startPlayer({{"runtime.mode", "1"}});
    EXPECT_EQ(context().splash()->active(), false) << "no splash without the option";
    player().setFPSBoardEnable(true);
    ASSERT_NE(FpsBoard::instance(), nullptr);
    evaluate("function tick(t) { testClear(0, 0, 1, 1); testSetTick(tick); return true; } testSetTick(tick);");
    frame();
    // A 48-point view: the panel is 10 points wide, its figures two 1-point lines at the top.
    const Rgba blue{0, 0, 255, 255};
    // The panel blends red at a quarter over the game's blue: red is 255 * 0.25, about 64, and
    // blue is 255 * 0.75, about 191. The tolerance of 2 allows for rounding. The pixel at x 5 lies
    // inside the 10-point panel and the one at x 12 outside it.
    const Rgba panel = screenPixel(5, 47);
    EXPECT_NEAR(panel[0], 64, 2) << "a quarter red over the game";
    EXPECT_NEAR(panel[2], 191, 2);
    EXPECT_EQ(screenPixel(12, 47), blue) << "right of the panel";
    player().setFPSBoardEnable(false);
    // Switching off removes the board at once, but the pixels already drawn stay until the game
    // draws again, hence the frame before the last check.
    EXPECT_EQ(FpsBoard::instance(), nullptr);
    frame();
    EXPECT_EQ(screenPixel(5, 47), blue);
}

// The panel's log shows the network's errors and time-outs as they happen, in red.
TEST_F(PlayerTest, TheOnScreenLogShowsNetworkErrorsAndTimeOuts)
{
    LocalServer pages {{"python3", LocalServer::sourcePath("tools/testserver/cache_server.py")}};
    startPlayer({{"runtime.mode", "1"}});
    player().setFPSBoardEnable(true);
    ASSERT_NE(FpsBoard::instance(), nullptr);
    // One counter serves both kinds of failure, so it reaches 2 only when both requests have
    // ended. The second is given a limit of 200 against a reply asked to take 3000, so it ends as
    // a time-out.
    evaluate("var answered = 0;"
             "function answer() { return {onSuccess: function () {}, onError: function () { ++answered; },"
             "                            onTimeout: function () { ++answered; }}; }"
             "tolvan_native.httpRequest('" + pages.url("/status/404") + "', 'GET', '', '', false, answer(), 0);"
             "tolvan_native.httpRequest('" + pages.url("/slow?ms=3000") + "', 'GET', '', '', false, answer(), 200);");
    // The replies arrive over later frames, so frames are run until both are in. Reading the log
    // earlier could find only one line.
    ASSERT_TRUE(runFramesUntil("answered === 2"));
    std::vector<std::string> shown;
    for (const LabelLine& line : FpsBoard::instance()->log().label().lines()) {
        EXPECT_EQ(line.rgb, 0xFF0000u) << line.text;
        shown.push_back(line.text);
    }
    // The two requests may end in either order. Sorting puts "Network Error" before "Network
    // Timeout", as in the expected list.
    std::sort(shown.begin(), shown.end());
    // The log names a URL without its query.
    const std::vector<std::string> expected = {"Network Error: " + pages.url("/status/404") + " Response Code: 404",
                                               "Network Timeout: " + pages.url("/slow")};
    EXPECT_EQ(shown, expected);
}

TEST_F(PlayerTest, WebGLDrawsOnTheScreenAndTheImageCacheFollowsTheContext)
{
    startPlayer({{"runtime.mode", "1"}});
    // While the context lives, graphics code finds its screen and its cache.
    ASSERT_NE(context().imageCache(), nullptr);
    EXPECT_EQ(graphicsEnvironment().imageCache, context().imageCache());
    EXPECT_EQ(graphicsEnvironment().screen, context().glContext());
    EXPECT_TRUE(graphicsEnvironment().miniGame);

    evaluate("var gl = tolvan_native.WebGLRenderingContext.create(true);"
             "function tick(t) { gl.clearColor(0, 0, 1, 1); gl.clear(0x4000); testSetTick(tick); return true; }"
             "testSetTick(tick);");
    frame();
    // A clear through the real WebGL object counts as drawing, just as testClear does in the other
    // tests, and moves the player to running.
    EXPECT_EQ(context().playerState(), PlayerRunning);
    const Rgba blue{0, 0, 255, 255};
    EXPECT_EQ(screenPixel(10, 10), blue);

    // A memory warning reaches the cache in the next frame, and so does the memory coming back.
    player().memoryUsageInfo()->setUsedMemoryReaderForTesting([] { return 0.0; });
    // The warning is raised by hand while the replaced reader reports no memory in use. The first
    // frame therefore passes on the warning, and the second finds memory free and lifts it.
    player().memoryUsageInfo()->handleMemoryWarning();
    frame();
    EXPECT_TRUE(context().imageCache()->lowMemory());
    frame();
    EXPECT_FALSE(context().imageCache()->lowMemory());

    // Stopping alone, without destroying the player, must clear both pointers, so that graphics
    // code finds null and not the objects of a stopped context.
    player().stop(false);
    EXPECT_EQ(graphicsEnvironment().imageCache, nullptr);
    EXPECT_EQ(graphicsEnvironment().screen, nullptr);
}

// WebGL 1.0 section 2.2: a drawing buffer is made, and after each presented frame cleared,
// at its default values, depth 1.0 among them: without a clear of its own a page's depth test
// LESS at a depth near 1 passes, as in a browser, in the first frame and after a frame that
// wrote depth 0 everywhere.
TEST_F(PlayerTest, TheScreenDepthIsOneInEachNewFrame)
{
    startPlayer({{"runtime.mode", "1"}});
    // The page's canvas is the screen's size; GL is current in the frame, so the page sets up
    // in its first tick.
    screenMetrics().setCanvasWidth(64);
    screenMetrics().setCanvasHeight(48);
    // The script takes one step per frame. Depth is (z + 1) / 2, so the third step's 0.95 passes
    // LESS only against a buffer back at 1.0; if the 0 written by the second step had stayed, the
    // red quad would be rejected and green would remain. Each step has its own colour, so a
    // picture left from the frame before cannot pass.
    evaluate(R"(
        var gl = tolvan_native.WebGLRenderingContext.create(true);
        var program;
        function setUp() {
            function shader(type, text) { var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; }
            program = gl.createProgram();
            gl.attachShader(program, shader(0x8B31, 'attribute vec2 p; uniform float z; void main() { gl_Position = vec4(p, z, 1.0); }'));
            gl.attachShader(program, shader(0x8B30, 'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
            gl.bindAttribLocation(program, 0, 'p');
            gl.linkProgram(program);
            gl.useProgram(program);
            gl.bindBuffer(0x8892, gl.createBuffer());
            gl.bufferData(0x8892, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), 0x88E4);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, 0x1406, false, 0, 0);
            gl.enable(0x0B71);
        }
        function quad(func, z, colour) {
            gl.depthFunc(func);
            gl.uniform1f(gl.getUniformLocation(program, 'z'), z);
            gl.uniform4fv(gl.getUniformLocation(program, 'c'), colour);
            gl.drawArrays(5, 0, 4);
        }
        // LESS at 0.9 (depth 0.95); ALWAYS at -1 writes depth 0 over the whole buffer.
        var steps = [function () { setUp(); quad(0x0201, 0.9, [0, 0, 1, 1]); },
                     function () { quad(0x0207, -1, [0, 1, 0, 1]); },
                     function () { quad(0x0201, 0.9, [1, 0, 0, 1]); }];
        var step = 0, errors = [];
        function tick(t) {
            if (step < steps.length) { steps[step++](); errors.push(gl.getError()); }
            testSetTick(tick);
            return true;
        }
        testSetTick(tick);
    )");
    const Rgba shown[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
    for (const Rgba& expected : shown) {
        frame();
        EXPECT_EQ(screenPixel(10, 10), expected) << "frame with colour " << int(expected[0]) << "," << int(expected[1])
                                                 << "," << int(expected[2]);
    }
    // There is one entry per step, so this also proves that all three ran. The first entry covers
    // the whole set-up, including the shaders and the buffer.
    EXPECT_EQ(evaluate("errors.join(',')"), "0,0,0");
}

TEST_F(PlayerTest, ImagesRegisterWithTheContextsImageSystem)
{
    startPlayer({{"runtime.mode", "1"}});
    // The image system is where the command streams look images up by id.
    ImageSystem* images = context().imageSystem();
    // This is an ASSERT because the pointer is used below, and a null would crash the test instead
    // of failing it.
    ASSERT_NE(images, nullptr);
    Image* image = Image::create();
    const uint32_t id = uint32_t(image->imageId);
    EXPECT_EQ(images->findImage(id), image);
    // The caller holds the only reference, so this call ends the image, which must take itself out
    // of the lookup. From here on the pointer may be compared but not followed.
    NativeObject::unref(image);
    EXPECT_EQ(images->findImage(id), nullptr);
    EXPECT_EQ(images->size(), 0u);
}

TEST_F(PlayerTest, FalseTickStopsRunningOnceAndFramesGoOn)
{
    startPlayer({{"runtime.mode", "1"}});
    // The first tick returns true (1 < 2), and the second to fifth return false. Four false
    // answers must still give a single stopRunning event, and all five frames must run their tick.
    evaluate("var ticks = 0; function tick(t) { ticks++; testClear(0, 1, 0, 1); testSetTick(tick); return ticks < 2; }"
             "testSetTick(tick);");
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(context().playerState(), PlayerStoppedRunning);
    EXPECT_EQ(evaluate("ticks"), "5");
    int stopEvents = 0;
    // Each comparison adds 1 for an exact match of name and payload, so other error events do not
    // disturb the count.
    for (const auto& event : events)
        stopEvents += event == std::make_pair(std::string("@onError"), std::string("{\"error\":\"stopRunning\"}"));
    EXPECT_EQ(stopEvents, 1);
}

TEST_F(PlayerTest, TickIsOneShotAndOnlyTheNewestRuns)
{
    startPlayer();
    // The second registration replaces the first before any frame runs. It does not register
    // itself again, so the second frame has nothing to call and the list holds one entry: the type
    // of the tick's argument.
    evaluate("var calls = []; testSetTick(function () { calls.push('old'); });"
             "testSetTick(function (t) { calls.push(typeof t); });");
    frame();
    frame();
    EXPECT_EQ(evaluate("calls.join()"), "number");
}

TEST_F(PlayerTest, PauseStopsTicksUntilResume)
{
    startPlayer();
    evaluate("var log = []; tolvan_native.onPause = function () { log.push('pause'); };"
             "tolvan_native.onResume = function () { log.push('resume'); };"
             "function tick() { log.push('tick'); testSetTick(tick); return true; } testSetTick(tick);");
    frame();
    // The tick has already registered itself for the next frame. The two paused frames must
    // neither run it nor lose it, since the script does not register it again on resume.
    player().pause();
    frame();
    frame();
    player().resume();
    frame();
    EXPECT_EQ(evaluate("log.join()"), "tick,pause,resume,tick");
}

TEST_F(PlayerTest, ResizeBetweenTicksIsDeliveredAtTheNextTick)
{
    startPlayer();
    evaluate("var seen = []; tolvan_native.resize = function (w, h) { seen.push(w + 'x' + h); };");
    // A resize outside a frame is only noted, so the script has seen nothing yet. The next frame
    // delivers it ahead of the tick, and the tick can rely on the new size.
    context().resize(320, 240);
    EXPECT_EQ(evaluate("seen.join()"), "");
    evaluate("testSetTick(function () { seen.push('tick'); return true; });");
    frame();
    EXPECT_EQ(evaluate("seen.join()"), "320x240,tick");
}

TEST_F(PlayerTest, ViewSizeChangesReachTheScriptsOnceAfterReloads)
{
    startPlayer();
    // Two reloads come first because a context replaced but still listening for size changes would
    // deliver the size again. The expected text allows exactly one delivery.
    for (int i = 0; i < 2; ++i) {
        context().requestReload("");
        frame();
    }
    // Globals do not survive a reload, so the test's own functions, testSetTick among them, have
    // to be installed in the new context before the script uses them.
    installTestFunctions();
    evaluate("var seen = []; tolvan_native.resize = function (w, h) { seen.push(w + 'x' + h); };"
             "testSetTick(function () { return true; });");
    player().setHeadlessViewSize(100, 80);
    // No frame is run between this call and the check, so layoutScreen must itself bring the new
    // size to the scripts.
    player().layoutScreen(100, 80);
    EXPECT_EQ(evaluate("seen.join()"), "100x80");
}

TEST_F(PlayerTest, ReloadMakesANewContextAndKeepsTheOptions)
{
    startPlayer({{"custom", "kept"}});
    // This global is the probe: it can be undefined after the reload only if the scripts run in a
    // fresh context.
    evaluate("var marker = 1;");
    context().requestReload("http://127.0.0.1:1/next.html");
    // The request is carried out in the frame and not in the call. The flag must be down
    // afterwards, or the following frames would reload again.
    frame();
    ASSERT_NE(player().getContext(), nullptr);
    EXPECT_EQ(evaluate("typeof marker"), "undefined");
    EXPECT_FALSE(context().reloadRequested());
    EXPECT_TRUE(context().running());
    EXPECT_EQ(RuntimeOptions::findOptionValue("custom").value_or(""), "kept");
    // The address given to the reload takes the place of the entry option, while options unrelated
    // to it stay.
    EXPECT_EQ(RuntimeOptions::findOptionValue("Entry").value_or(""), "http://127.0.0.1:1/next.html");
}

TEST_F(PlayerTest, StopDropsQueuedWorkTickAndHandles)
{
    startPlayer({{"custom", "gone"}});
    bool mainTaskRan = false;
    // Work is queued for the worker and the main thread, and a tick is registered, so that stop
    // has something of each kind to drop.
    postWorkerTask([](void*) {}, nullptr, [] {});
    postFrameTask([&] { mainTaskRan = true; });
    evaluate("var keep = {}; testSetTick(function () { return true; });");
    player().stop(true);
    EXPECT_EQ(context().playerState(), PlayerStopped);
    EXPECT_FALSE(context().running());
    // A frame after the stop is allowed and must do nothing with what was queued. Without it, the
    // flag would prove only that the task had not run yet.
    frame();
    EXPECT_FALSE(mainTaskRan);
    EXPECT_FALSE(hasWorkerPool());
    EXPECT_FALSE(RuntimeOptions::findOptionValue("custom").has_value());
}

// The cleaning works without a started player. Under "games" it spares the databases and log
// folders and removes the other entries made here, whether folder or loose file.
TEST_F(PlayerTest, CleanGameCacheKeepsDatabasesAndLogs)
{
    const std::string games = AppPaths::libraryDir() + "/games";
    for (const char* folder : {"/databases", "/log", "/http"})
        fs::create_directories(games + folder);
    std::ofstream(games + "/databases/save.db") << "save";
    std::ofstream(games + "/http/cached.js") << "cached";
    std::ofstream(games + "/loose.txt") << "loose";
    // The game's cookies go with its cache.
    const std::string cookies = Network::cookieFileIn(AppPaths::libraryDir());
    // The path comes from Network, so the test follows the cookie file wherever it is kept. Its
    // folder may not exist yet, and the stream would not create it.
    fs::create_directories(fs::path(cookies).parent_path());
    std::ofstream(cookies) << "127.0.0.1\tFALSE\t/\tFALSE\t2000000000\tsession\tabc\n";
    player().cleanGameCache();
    EXPECT_FALSE(fs::exists(cookies));
    EXPECT_TRUE(fs::exists(games + "/databases/save.db"));
    EXPECT_TRUE(fs::is_directory(games + "/log"));
    EXPECT_FALSE(fs::exists(games + "/http"));
    EXPECT_FALSE(fs::exists(games + "/loose.txt"));
}

TEST_F(PlayerTest, DestroyDropsTheSingletonAndHandlers)
{
    startPlayer();
    // The handlers are registered through free functions and not on the player, so destroy has to
    // drop them explicitly, or a later player would find those of an earlier one.
    setRuntimeInterface("callNative", [](const std::string&) {});
    player().destroy();
    EXPECT_FALSE(Player::hasInstance());
    EXPECT_FALSE(hasRuntimeInterface("callNative"));
    EXPECT_EQ(NativeContext::current(), nullptr);
}

} // namespace
} // namespace tolvan::test
