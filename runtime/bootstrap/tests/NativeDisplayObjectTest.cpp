// The display-list writer of the browser layer (NativeDisplayObject, with the global
// `nativeRender`), run as packed in the bootstrap store in a real script context over
// stand-ins of the display-list classes that record every buffer handed to nrUpdate. The
// scene-level check against the native reader and renderer is NativeRenderPageTest's; here are
// the encodings that scene does not reach, the flush when the buffer fills, and the flush
// before the native calls that read the list. The writer's behaviour under hostile arguments
// and the bitmap-data ids run over the real display-list classes and reader of a live service
// on headless GL.

#include "base/FileHelpers.h"
#include "runtime/bootstrap/BootstrapStore.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/TypedArrayView.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"
#include "runtime/graphics/nativerender/tests/support/LiveRenderService.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvan::test {
namespace {

std::string readText(const std::string& path)
{
    ByteBuffer bytes = readFileBytes(path);
    return std::string(bytes.view());
}

// Ids from 1 per class; nrUpdate keeps each buffer's words in use as an array of ints;
// f(x) is the int of x's float bits, s(text) the int of a string of up to 3 bytes.
const char* const kDisplayListStandIns = R"(
var sent = [], ids = {node: 0, data: 100, filter: 200, buffer: 300}, filterData = [];
tolvan_native.nrInit = function () { recordCall('nrInit', arguments); };
tolvan_native.nrUpdate = function (buffer) {
    var words = new Int32Array(buffer.buffer || buffer, buffer.byteOffset || 0);
    sent.push(Array.prototype.slice.call(words, 0, words[1]));
};
tolvan_native.nrLocalToGlobal = function () { recordCall('nrLocalToGlobal', [sent.length]); return '0,0'; };
tolvan_native.nrActiveBuffer = function () { recordCall('nrActiveBuffer', arguments); };
tolvan_native.NrNode = function (type) { this.type = type; this.nativeId = ++ids.node; };
tolvan_native.NativeBitmapData = function () { this.nativeId = ++ids.data; };
tolvan_native.NativeRenderBuffer = function () { this.nativeId = ++ids.buffer; };
tolvan_native.NativeFilter = function () {
    this.nativeId = ++ids.filter;
    this.setFilterData = function (vertex, fragment, names) { filterData.push([this.nativeId, vertex, fragment, names]); };
};
function f(x) { return new Int32Array(new Float32Array([x]).buffer)[0]; }
function s(text) { var v = 0; for (var i = text.length - 1; i >= 0; --i) v = v * 256 + text.charCodeAt(i); return v; }
// The commands of the buffers sent since the last call, after each buffer's two header words.
var seen = 0;
function commandsSent() {
    tolvan_native.updateNativeRender();
    var out = [];
    sent.slice(seen).forEach(function (words) { out = out.concat(words.slice(2)); });
    seen = sent.length;
    return out;
}
// "ok", or (the start of) what was sent instead of `expected`.
function expectSent(expected) {
    var got = JSON.stringify(commandsSent());
    return got === JSON.stringify(expected) ? 'ok' : got.slice(0, 400);
}
)";

class NativeDisplayObjectTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        run(readText(TOLVAN_TEST_DATA_DIR "/webgame/standins.js"));
        run(kDisplayListStandIns);
        ASSERT_NO_FATAL_FAILURE(loadBrowserLayer());
        run("var node = new D(8), other = new D(0), data = new tolvan_native.NativeBitmapData();");
    }
    // The browser layer with the display list on, started; D is its NativeDisplayObject.
    void loadBrowserLayer()
    {
        run("this.nativeRender = true;");
        std::string store;
        ASSERT_TRUE(inflateJsBootstrap(store));
        engine->evaluateReporting(store.c_str() + kXmlParserOffset, "tolvan://native/TXMLParser.js", 0);
        engine->evaluateReporting(store.c_str() + kWebGameOffset, "tolvan://native/WebGame.js", 0);
        ASSERT_TRUE(host.jsErrors.empty()) << host.jsErrors.front();
        run("tolvan_native.initNativeRender(); var D = tolvan_native.NativeDisplayObject;");
    }
};

TEST_F(NativeDisplayObjectTest, EncodesEachCommandFamilyInTheBufferFormat)
{
    struct Case {
        const char* calls;
        const char* expected; // as the script array of words
    };
    const Case cases[] = {
        {"other.addChildAt(node); other.setChildrenSortMode('decreaseY'); other.swapChild(0, 1)",
         "[3, 2, 1, 0x7fffffff, 5, 2, 2, 4, 2, 0, 1]"},
        {"node.setMask(other); node.setMask(null); node.setVisible(true); node.setCacheAsBitmap(0)",
         "[131, 1, 2, 131, 1, -1, 118, 1, 1, 135, 1, 0]"},
        {"node.setMatrix({a: 2, b: 0, c: 0, d: 3, tx: 4, ty: 5}); node.setScrollRect(null)",
         "[125, 1, f(2), f(0), f(0), f(3), f(4), f(5), 128, 1, f(0), f(0), f(0), f(0)]"},
        // A missing or non-positive thickness stops stroking; the thickness is an int.
        {"node.setLineStyle(undefined, 0xff); node.setLineStyle(2.7, 1, 0.5); node.setDrawRoundRect(0, 0, 4, 4, 2)",
         "[155, 1, 0, 255, f(1), 155, 1, 2, 1, f(0.5), 157, 1, f(0), f(0), f(4), f(4), f(2), f(-1)]"},
        {"node.setDrawArc(1, 2, 3, 0, 1, true); node.setCubicCurveTo(1, 2, 3, 4, 5, 6); node.setGraphicsClear()",
         "[164, 1, f(1), f(2), f(3), f(0), f(1), 1, 163, 1, f(1), f(2), f(3), f(4), f(5), f(6), 165, 1]"},
        // A radial gradient of one stop: matrix a-d times 819.2, RGBA from colour and alpha.
        {"node.setBeginGradientFill('radial', [0x102030], [0.5], [51], {a: 1, b: 0, c: 0, d: 0.5, tx: 3, ty: 4})",
         "[153, 1, 1, 1, f(819.2), f(0), f(0), f(409.6), f(3), f(4), f(0.2), 0x1020307f]"},
        // The grid goes again after every setTexture; null switches it off.
        {"node.setScale9Grid(1, 2, 3, 4); node.setTexture(data); node.setScale9Grid(null); node.setTexture(data)",
         "[124, 1, f(1), f(2), f(3), f(4), 168, 1, 101, 124, 1, f(1), f(2), f(3), f(4),"
         " 124, 1, f(0), f(0), f(-1), f(-1), 168, 1, 101]"},
        {"node.setDataToMesh([0, 0, 10, 0], null, [0, 1, 2]); node.setBitmapDataToMesh(data); node.setBitmapFillMode('clip')",
         "[144, 1, 4, f(0), f(0), f(10), f(0), 146, 1, 3, f(0), f(1), f(2), 169, 1, 101, 150, 1, 2]"},
        {"node.setTextFieldWidth(NaN); node.setTextAlign('center'); node.setBold(true); node.setFontFamily('ab');"
         " node.setIsTyping(true); node.disposeTextData()",
         "[151, 1, 3, f(-1), 151, 1, 8, 2, 151, 1, 11, 1, 151, 1, 7, s('ab'), 137, 1, 1, 149, 1]"},
        // A styled element (missing colour, stroke and italic as -1) and a plain one.
        {"node.setTextFlow([{text: 'ab', style: {textColor: 0xff0000, size: 20, bold: true, fontFamily: 'x'}},"
         " {text: 'c'}])",
         "[151, 1, 27, 2, 1, 0xff0000, -1, f(20), f(-1), 1, -1, 0, s('x'), s('ab'), 0, s('c')]"},
        {"node.setStartToParticle({0: 5, 3: 10}); node.setStopToParticle(true); node.setBitmapDataToParticle(0)",
         "[904, 1, 4, f(0), f(5), f(3), f(10), 903, 1, 1, 170, 1, 0]"},
        {"node.setDataToBitmapNode(data, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99]);"
         " D.setSourceToNativeBitmapData(data, -1); D.disposeNativeBitmapData(data)",
         "[171, 1, 101, 1, f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), 166, 101, -1, 172, 101]"},
        // A blur that blurs in one direction only is that direction's pass alone.
        {"node.setFilters([{type: 'blur', blurX: 0, blurY: 3}])",
         "[174, 201, 2, 0, 0, 0, 175, 201, 3, f(2), f(0), f(0), 174, 202, 2, 0, 0, 0, 175, 202, 3, f(2), f(0), f(3),"
         " 134, 1, 1, 202]"},
    };
    for (const Case& c : cases) {
        run("commandsSent();");
        run(c.calls);
        EXPECT_EQ(runString(std::string("expectSent(") + c.expected + ")"), "ok") << c.calls;
    }
    EXPECT_EQ(runString("JSON.stringify(filterData)"), R"([[201,"","","blur "],[202,"","","blur "]])");
}

TEST_F(NativeDisplayObjectTest, CustomFilterSendsItsShadersOnceThenEachUniformAsItIsSet)
{
    run("var custom = {type: 'custom', vertexSrc: 'v', fragmentSrc: 'fr', uniforms: {a: 1, b: [1, 2]}};"
        "commandsSent(); node.setFilters([custom]);");
    EXPECT_EQ(runString("expectSent([174, 201, 4, s('v'), s('fr'), s('a b '), 0, 175, 201, 5, f(1), f(1), f(2), f(1), f(2),"
                        " 134, 1, 1, 201])"),
              "ok");
    run("custom.uniforms.a = 3; custom.uniforms.b[1] = 9; D.setDataToFilter(custom); D.setFilterPadding(custom, 1, 2, 3, 4);");
    EXPECT_EQ(runString("expectSent([173, 201, 0, 1, f(3), 173, 201, 1, 2, f(1), f(9), 136, 201, f(1), f(2), f(3), f(4)])"),
              "ok");
    EXPECT_TRUE(runBool("custom.uniforms.b[1] === 9 && custom.uniforms.a === 3 && filterData.length === 0"));
}

TEST_F(NativeDisplayObjectTest, FlushesWhenFullAndBeforeTheListIsRead)
{
    // 266,666 three-word commands fill the 800,000 words exactly; the next one flushes first.
    run("commandsSent(); var before = sent.length;"
        "for (var i = 0; i < 266667; ++i) node.setX(i);");
    EXPECT_EQ(runString("var full = sent[sent.length - 1];"
                        "[sent.length - before, full[0], full[1], full[2], full[full.length - 3]].join()"),
              "1,266666,800000,101,101");
    // The native calls that read the list see every command written before them.
    run("node.setY(1); tolvan_native.nrLocalToGlobal(1, 0, 0);");
    EXPECT_EQ(runString("var last = sent[sent.length - 1]; [sent.length - before, last[0], last[1], last[5]].join()"),
              "2,2,8,102");
    EXPECT_EQ(runString("callsOf('nrLocalToGlobal').join()"), "nrLocalToGlobal(2)");
    // Nothing written: nothing sent.
    run("tolvan_native.updateNativeRender(); tolvan_native.nrLocalToGlobal(1, 0, 0);");
    EXPECT_EQ(runNumber("sent.length - before"), 2);
    // A render surface is activated with its own size.
    run("tolvan_native.activateBuffer(new tolvan_native.NativeRenderSurface(null, 32, 16, false));");
    EXPECT_EQ(runString("callsOf('nrActiveBuffer').join()"), "nrActiveBuffer(301,32,16)");
    // A command no buffer can hold is refused, and the writer goes on.
    run("commandsSent(); node.setText(new Array(3300000).join('x')); node.setX(7);");
    EXPECT_EQ(runString("expectSent([101, 1, f(7)])"), "ok");
}

// nrUpdate keeps each buffer's words in use, then hands the buffer to the live service's
// reader; f(x) is the int of x's float bits.
const char* const kRecordedUpdate = R"(
var sent = [];
var readBuffer = tolvan_native.nrUpdate;
tolvan_native.nrUpdate = function (buffer) {
    var words = new Int32Array(buffer);
    sent.push(Array.prototype.slice.call(words, 0, words[1]));
    readBuffer(buffer);
};
tolvan_native.nrInit = function () {};
// A reader: the writer hands it what it has written first.
tolvan_native.nrRender = function () {};
function f(x) { return new Int32Array(new Float32Array([x]).buffer)[0]; }
)";

// The writer over the display list of a live service: the real script classes, the real reader.
class NativeDisplayObjectReaderTest : public NativeDisplayObjectTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(live.start());
        ScriptTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadLayerOverTheService());
    }
    void loadLayerOverTheService()
    {
        run(readText(TOLVAN_TEST_DATA_DIR "/webgame/standins.js"));
        JSObjectRef native = JSValueToObject(context, run("tolvan_native"), nullptr);
        for (const ScriptRegistration& row : nativeRenderScriptRegistrations())
            registerScriptClass(context, *row.scriptClass, native);
        setNamedProperty(context, native, "nrUpdate", JSObjectMakeFunctionWithCallback(context, nullptr, &readBuffer));
        run(kRecordedUpdate);
        ASSERT_NO_FATAL_FAILURE(loadBrowserLayer());
    }
    void TearDown() override
    {
        // The display list goes first, while the wrappers it tells are still there.
        live.service.reset();
        ScriptTest::TearDown();
    }
    static JSValueRef readBuffer(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef*)
    {
        if (count > 0 && NativeRenderService::current()) {
            TypedArrayView bytes(context, arguments[0]);
            NativeRenderService::current()->nrUpdate(bytes.data(), bytes.byteLength());
        }
        return JSValueMakeUndefined(context);
    }
    DisplayList& list() { return live.service->displayList(); }
    DisplayNode* node(const std::string& expression) { return list().node(int32_t(runNumber(expression + ".$id"))); }
    // `call` written after a frame's first command (other.setAlpha(0.25)) and before its last
    // (`target`.setX(7)); `command` is the call's command as a script array of words, or empty
    // when the call throws. A reader the call ran got the first command alone and whole; the
    // rest went together: the call's command unless it threw, then the setX. Both applied.
    void expectCallBetweenWholeCommands(const std::string& call, const std::string& command, const std::string& target,
                                        const std::string& what)
    {
        run("tolvan_native.updateNativeRender(); sent = []; other.setAlpha(0.25);");
        const bool throws = command.empty();
        EXPECT_EQ(runBool("(function () { try { " + call + "; } catch (e) { return true; } return false; })()"), throws)
            << what;
        run(target + ".setX(7); tolvan_native.updateNativeRender();");
        const std::string last = "[101, " + target + ".$id, f(7)]";
        const std::string rest = throws ? last : command + ".concat(" + last + ")";
        EXPECT_EQ(runString("var rest = " + rest + ";"
                            "JSON.stringify(sent) === JSON.stringify([[1, 5, 108, other.$id, f(0.25)],"
                            "                                        [" + std::string(throws ? "1" : "2")
                            + ", rest.length + 2].concat(rest)])"
                              " ? 'whole' : JSON.stringify(sent).slice(0, 300)"),
                  "whole")
            << what;
        ASSERT_NE(node(target), nullptr) << what;
        EXPECT_EQ(node(target)->x, 7) << what;
        EXPECT_EQ(node("other")->alpha, 0.25f) << what;
    }
    // A stop and a reload after hostile frames: the service goes with the objects those frames
    // touched, the script context with their wrappers, and the next ones draw a frame.
    void expectAStopAndAReloadDraw()
    {
        live.service.reset();
        stopEngine();
        live.service = std::make_unique<NativeRenderService>(*live.screen);
        live.service->nrResize(32, 32);
        live.service->nrInit();
        startEngine();
        ASSERT_NO_FATAL_FAILURE(loadLayerOverTheService());
        run("var stage = new D(13), child = new D(0); stage.addChildAt(child); child.setX(3); tolvan_native.updateNativeRender();");
        live.service->nrRender();
        ASSERT_NE(node("child"), nullptr);
        EXPECT_EQ(node("child")->x, 3);
    }

    LiveRenderService live;
};

// A method that throws part-way (a Symbol or a throwing valueOf among its values) leaves no
// word of its command in the buffer, even where an earlier, longer frame left its words: the
// commands written after it in the frame reach the reader whole and apply.
TEST_F(NativeDisplayObjectReaderTest, AMethodThatThrowsPartWayLeavesTheRestOfTheFrameWhole)
{
    run("var S = Symbol('hostile'), node = new D(0), other = new D(0), data = new tolvan_native.NativeBitmapData();"
        "var custom = {type: 'custom', vertexSrc: 'v', fragmentSrc: 'f', uniforms: {a: 1, b: [1, 2]}};"
        "node.setFilters([custom]);");
    const char* const calls[] = {
        "node.setMatrix(1, 2, 3, 4, 5, S)",
        "node.setLineStyle(2, {valueOf: function () { throw new Error('no colour'); }}, 1)",
        "other.addChildAt(S, 0)",
        "node.setTextColor(S)",
        "node.setTextFlow([{text: 'a', style: {size: 12}}, {text: 'b', style: {textColor: S}}])",
        "node.setBeginGradientFill('linear', [0xff0000, S], [1, 1], [0, 255])",
        "node.setDataToBitmapNode(data, [1, 2, 3, 4, S, 6, 7, 8, 9, 10])",
        "node.setDataToMesh([0, 0, 10, S])",
        "node.setStartToParticle({0: 5, 3: S})",
        "node.setFilters([{type: 'custom', vertexSrc: 'v', fragmentSrc: 'f', uniforms: {a: 1, b: [2, S]}}])",
        "custom.uniforms.b = [3, S]",
        "D.setSourceToNativeBitmapData(data, 0, S)",
        "D.setFilterPadding(custom, 1, 2, 3, S)",
        "D.disposeNativeBitmapData(S)",
    };
    for (const char* call : calls) {
        // A frame longer than the one under test, so its words are still in the buffer.
        run("for (var i = 0; i < 200; ++i) node.setX(40); other.setAlpha(1); tolvan_native.updateNativeRender(); sent = [];");
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(runBool(std::string("(function () { try { ") + call + "; } catch (e) { return true; } return false; })()"))
            << call;
        run("node.setX(7); other.setAlpha(0.5); tolvan_native.updateNativeRender();");
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(runString("JSON.stringify(sent) === JSON.stringify([[2, 8, 101, node.$id, f(7), 108, other.$id, f(0.5)]])"
                            " ? 'whole' : JSON.stringify(sent).slice(0, 300)"),
                  "whole")
            << call;
        EXPECT_EQ(printed, "") << call;
        ASSERT_NE(node("node"), nullptr);
        EXPECT_EQ(node("node")->x, 7) << call;
        EXPECT_EQ(node("other")->alpha, 0.5) << call;
    }
    // A grid that could not be sent is not sent again with every later texture.
    EXPECT_TRUE(runBool("(function () { try { node.setScale9Grid(S, 0, 1, 1); } catch (e) { return true; } })()"));
    EXPECT_TRUE(runBool("(function () { try { node.setTexture(data); return true; } catch (e) { return false; } })()"));

    ASSERT_NO_FATAL_FAILURE(expectAStopAndAReloadDraw());
}

// A value of a method's array that calls a reader, which applies what was written so far,
// and then throws or gives its number: the read gets the commands before the method whole, and
// no word of the method's own; afterwards the rest of the frame goes alone, nothing twice, with
// the method's command whole where its values could all be had.
TEST_F(NativeDisplayObjectReaderTest, AValueThatReadsTheListPartWaySendsNoCommandHalfOrTwice)
{
    run("var node = new D(0), other = new D(0), data = new tolvan_native.NativeBitmapData();"
        "var custom = {type: 'custom', vertexSrc: 'v', fragmentSrc: 'f', uniforms: {a: 1, b: [1, 2]}};"
        "node.setFilters([custom]);"
        "var throwing = {valueOf: function () { tolvan_native.nrRender(); throw new Error('after a read'); }};"
        "var five = {valueOf: function () { tolvan_native.nrRender(); return 5; }};");
    struct Case {
        const char* call;
        const char* command; // the method's command as the script array of words; empty when it throws
    };
    const Case cases[] = {
        {"node.setDataToMesh([0, 0, 10, throwing])", ""},
        {"node.setDataToMesh([0, 0, 10, five])", "[144, node.$id, 4, f(0), f(0), f(10), f(5)]"},
        {"node.setDataToBitmapNode(data, [1, 2, 3, 4, throwing, 6, 7, 8, 9, 10])", ""},
        {"node.setDataToBitmapNode(data, [1, 2, 3, 4, five, 6, 7, 8, 9, 10])",
         "[171, node.$id, data.$id, 1, f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10)]"},
        {"node.setStartToParticle([0, throwing])", ""},
        {"node.setParticleConfig({3: five})", "[901, node.$id, 2, f(3), f(5)]"},
        {"custom.uniforms.b = [3, throwing]", ""},
        {"custom.uniforms.b = [3, five]", "[173, custom.$nrPasses[0].$id, 1, 2, f(3), f(5)]"},
    };
    for (const Case& c : cases)
        expectCallBetweenWholeCommands(c.call, c.command, "node", c.call);
    // Array-likes whose length is no count of values write their commands empty.
    run("tolvan_native.updateNativeRender(); sent = [];"
        "node.setDataToMesh({length: -5}); node.setDataToBitmapNode(data, {}); node.setX(7);"
        "tolvan_native.updateNativeRender();");
    EXPECT_EQ(runString("JSON.stringify(sent) === JSON.stringify([[3, 12, 144, node.$id, 0, 171, node.$id, data.$id, 0,"
                        " 101, node.$id, f(7)]]) ? 'whole' : JSON.stringify(sent).slice(0, 300)"),
              "whole");
    ASSERT_NO_FATAL_FAILURE(expectAStopAndAReloadDraw());
}

// A page may give a node or a bitmap data a $id of its own (or a render texture an id of its
// own) whose valueOf calls a reader, which applies what was written so far, and then gives
// the real id, or throws. Either way the read gets the commands before the method whole, and
// the method's command goes whole after it, with the id its valueOf gave, or not at all:
// never half of it, nor an older command's words.
TEST_F(NativeDisplayObjectReaderTest, AnIdOfThePagesOwnIsConvertedBeforeTheCommandTakesRoom)
{
    run("var other = new D(0), throwing = false;"
        "function s(text) { var v = 0; for (var i = text.length - 1; i >= 0; --i) v = v * 256 + text.charCodeAt(i); return v; }"
        "function hostileId(real) {"
        "    return {valueOf: function () { tolvan_native.nrRender(); if (throwing) throw new Error('no id'); return real; }};"
        "}");
    struct Case {
        const char* call;    // on `shape` (a graphics node) and `data` (a bitmap data)
        const char* hostile; // the object whose $id is the page's own, if any
        const char* command; // the method's command as the script array of words; realId is the id
    };
    const Case cases[] = {
        {"shape.setX(5)", "shape", "[101, realId, f(5)]"},
        {"shape.setTexture(data)", "data", "[168, shape.$id, realId]"},
        {"shape.setText('ab')", "shape", "[151, realId, 10, s('ab')]"},
        {"shape.setFontSize(12)", "shape", "[151, realId, 0, f(12)]"},
        {"shape.setTextFlow([{text: 'a'}])", "shape", "[151, realId, 27, 1, 0, s('a')]"},
        {"shape.setBeginGradientFill('linear', [0x00ff00], [1], [255], {a: 1, b: 0, c: 0, d: 1, tx: 2, ty: 3})", "shape",
         "[153, realId, 0, 1, f(819.2), f(0), f(0), f(819.2), f(2), f(3), f(1), 0x00ff00ff]"},
        {"shape.setDataToMesh([1, 2])", "shape", "[144, realId, 2, f(1), f(2)]"},
        {"shape.setDataToBitmapNode(data, [])", "shape", "[171, realId, data.$id, 0]"},
        {"shape.setDataToBitmapNode(data, [])", "data", "[171, shape.$id, realId, 0]"},
        {"shape.setFilters([])", "shape", "[134, realId, 0]"},
        {"D.setSourceToNativeBitmapData(data, 0, 3)", "data", "[166, realId, 0, 3]"},
        {"D.setSourceToNativeBitmapData(data, 1, {$nrRenderTextureId: hostileId(4)})", "", "[166, data.$id, 1, 4]"},
    };
    for (const bool throws : {false, true}) {
        for (const Case& c : cases) {
            const std::string hostile = c.hostile;
            run(std::string("var shape = new D(8), data = new tolvan_native.NativeBitmapData(), realId = 0; throwing = ")
                + (throws ? "true;" : "false;"));
            std::string call = c.call;
            if (!hostile.empty()) {
                run("realId = " + hostile + ".$id; " + hostile + ".$id = hostileId(realId);");
                call = "try { " + call + "; } finally { " + hostile + ".$id = realId; }";
            }
            expectCallBetweenWholeCommands(call, throws ? "" : c.command, "shape",
                                           std::string(c.call) + (throws ? ", throwing" : ", reading") + " on " + hostile);
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectAStopAndAReloadDraw());
}

// A bitmap data carries its id as $id from the start, and lets it go with its dispose command:
// once the id belongs to a new bitmap data, disposing the old object again leaves the new one.
TEST_F(NativeDisplayObjectReaderTest, BitmapDataTakeTheirIdAtCreationAndLetItGoWhenDisposed)
{
    run("var first = new tolvan_native.NativeBitmapData(), firstId = first.nativeId;");
    EXPECT_TRUE(runBool("firstId > 0 && first.$id === firstId && first instanceof tolvan_native.NativeBitmapData"));
    run("D.disposeNativeBitmapData(first); tolvan_native.updateNativeRender();");
    EXPECT_EQ(list().bitmapData(int32_t(runNumber("firstId"))), nullptr);
    // Freed ids come back once the table is full, oldest first.
    run("var reused = null;"
        "for (var i = 0; i < 20000 && !reused; ++i) {"
        "    var made = new tolvan_native.NativeBitmapData();"
        "    if (made.nativeId === firstId) reused = made;"
        "    else { D.disposeNativeBitmapData(made); tolvan_native.updateNativeRender(); }"
        "}");
    ASSERT_TRUE(runBool("reused !== null"));
    run("D.disposeNativeBitmapData(first); tolvan_native.updateNativeRender();");
    EXPECT_NE(list().bitmapData(int32_t(runNumber("firstId"))), nullptr);
    EXPECT_TRUE(runBool("reused.nativeId === firstId && reused.$id === firstId"));
}

} // namespace
} // namespace tolvan::test
