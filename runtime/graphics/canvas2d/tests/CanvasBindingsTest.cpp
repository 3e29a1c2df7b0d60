// The canvas script classes in a real JavaScriptCore context over headless GL: the rows reach
// the native context, pixel arrays from scripts are checked, and gameLoadFont's JSON holds
// any path.

#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/canvas2d/tests/support/CanvasScriptTest.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

class CanvasBindingsTest : public tolvan::test::CanvasScriptTest {
protected:
    // The native context behind the script variable `c`.
    CanvasContext2D& native()
    {
        JSStringRef name = JSStringCreateWithUTF8CString("c");
        JSValueRef value = JSObjectGetProperty(context, JSContextGetGlobalObject(context), name, nullptr);
        JSStringRelease(name);
        CanvasContext2D* canvas = binding::nativeObjectAs<CanvasContext2D>(privateNativeObject(context, value));
        EXPECT_NE(canvas, nullptr);
        return *canvas;
    }
};

TEST_F(CanvasBindingsTest, ScriptsDrawAndReadPixelsThroughTheRows)
{
    EXPECT_EQ(run(R"(
        var C = tolvan_native.CanvasRenderingContext2D;
        var c = C.create(false);
        c.setCanvasWidth(16); c.setCanvasHeight(16);
        c.nativeSetFillStyle(0xff0000ff);
        c.clearRect(0.9, 0, 10.7, 5);
        c.fillRect(0, 0, 8, 8);
        var px = new Uint8Array(16 * 16 * 4);
        c.nativeGetImageData(0, 0, 16, 16, px);
        [px[0], px[3], px[(12 * 16 + 12) * 4 + 3], c instanceof C].join())"),
              "255,255,0,true");
    // A short array is left as it is; a transform with NaN is a rotation by 0.
    EXPECT_EQ(run(R"(
        var small = new Uint8Array(10);
        c.nativeGetImageData(0, 0, 16, 16, small);
        c.rotate(NaN);
        c.nativePutImageData(new Uint8Array(4), 16, 16, 0, 0, 0, 0, 16, 16);
        [small.join(''), C.getTextHeight('x', 'y', 24, true, false)].join())"),
              "0000000000,24");
    EXPECT_NE(run("try { new C(); 'made' } catch (e) { String(e) }").find("function is not a constructor"), std::string::npos);
}

TEST_F(CanvasBindingsTest, WrongCountsAndForeignThisObjectsAreRefusedWithAWarning)
{
    run(R"(
        var c = tolvan_native.CanvasRenderingContext2D.create(false);
        c.nativeDrawImage(null, 1, 2, 3);
        c.nativeSetFillStyle();
        c.nativeDrawImage(null, 1, 2);
        c.fill.call({});)");
    const std::string lines = log.all();
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.nativeDrawImage() : wrong number of arguments"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.nativeSetFillStyle() : wrong number of arguments"),
              std::string::npos);
    EXPECT_NE(lines.find("nativeDrawImage: image is null"), std::string::npos);
    EXPECT_NE(lines.find("JSCanvasRenderingContext2D.fill() : Invalid Native Object"), std::string::npos);
}

// Each row runs on a new 16 x 16 canvas `c` and reads what the native context got.
TEST_F(CanvasBindingsTest, ArgumentsReachTheContextConvertedAsEachMethodTakesThem)
{
    using Read = double (*)(CanvasContext2D&);
    const Read e = [](CanvasContext2D& c) { return double(c.currentTransform()[4]); };
    const Read f = [](CanvasContext2D& c) { return double(c.currentTransform()[5]); };
    const Read d = [](CanvasContext2D& c) { return double(c.currentTransform()[3]); };
    const Read width = [](CanvasContext2D& c) { return double(c.width()); };
    const Read fill = [](CanvasContext2D& c) { return double(c.fillColour()); };
    const Read baseline = [](CanvasContext2D& c) { return double(c.textBaseline()); };
    const Read align = [](CanvasContext2D& c) { return double(c.textAlign()); };
    // The alpha of pixel (3, 3), near the top-left corner.
    const Read inked = [](CanvasContext2D& c) {
        std::vector<uint8_t> pixels(16 * 16 * 4);
        return c.getImageData(0, 0, 16, 16, pixels.data(), pixels.size()) ? double(pixels[(3 * 16 + 3) * 4 + 3]) : -1;
    };
    const struct {
        const char* script;
        Read read;
        double expected;
    } rows[] = {
        // Numbers: NaN and a missing argument are 0; text, booleans and null convert; floats narrow.
        {"c.translate(NaN, 2)", e, 0},
        {"c.translate(NaN, 2)", f, 2},
        {"c.translate('3.5')", e, 3.5},
        {"c.translate(true, null)", e, 1},
        {"c.scale(2)", d, 0},
        {"c.setTransform(1, 0, 0, 1, 0.1, 0)", e, double(0.1f)},
        // int32 sizes: truncated, wrapped at 2^32, from text; 0 and below become 1.
        {"c.setCanvasWidth(20.9)", width, 20},
        {"c.setCanvasWidth('12')", width, 12},
        {"c.setCanvasWidth(4294967312)", width, 16},
        {"c.setCanvasWidth(-5)", width, 1},
        {"c.setCanvasWidth()", width, 1},
        // uint32 colours: -1 is white, opaque.
        {"c.nativeSetFillStyle(0xff0000ff)", fill, double(0xff0000ffu)},
        {"c.nativeSetFillStyle(-1)", fill, double(0xffffffffu)},
        {"c.nativeSetFillStyle('0x00ff00ff')", fill, double(0x00ff00ffu)},
        // Text: a missing argument is "undefined"; objects give their string.
        {"c.nativeSetTextBaseline('top')", baseline, 1},
        {"c.nativeSetTextBaseline()", baseline, 3},
        {"c.nativeSetTextBaseline({toString: function () { return 'bottom'; }})", baseline, 5},
        {"c.nativeSetTextAlign(['right'])", align, 2},
        {"c.nativeSetTextAlign()", align, 0},
        // Booleans by truthiness: an anticlockwise quarter from 0 to 90 degrees is the other
        // three quarters of the disc, which hold the top-left corner.
        {"c.nativeSetFillStyle(0xff0000ff); c.moveTo(8, 8); c.nativeArc(8, 8, 8, 0, Math.PI / 2, 'yes'); c.fill()",
         inked, 255},
        {"c.nativeSetFillStyle(0xff0000ff); c.moveTo(8, 8); c.nativeArc(8, 8, 8, 0, Math.PI / 2, ''); c.fill()",
         inked, 0},
        {"c.nativeSetFillStyle(0xff0000ff); c.moveTo(8, 8); c.nativeArc(8, 8, 8, 0, Math.PI / 2); c.fill()", inked,
         0},
        // Extra arguments are ignored; a missing height is 0.
        {"c.nativeSetFillStyle(0xff0000ff); c.fillRect(0, 0, 16, 16, 'extra')", inked, 255},
        {"c.nativeSetFillStyle(0xff0000ff); c.fillRect(0, 0, 16)", inked, 0},
        // Line widths keep their fraction: a half-pixel line is drawn faint, not dropped.
        {"c.nativeSetStrokeStyle(0xff0000ff); c.nativeSetLineWidth(0.5); c.moveTo(0, 3.5); c.lineTo(16, 3.5);"
         " c.stroke()",
         inked, 128},
    };
    for (const auto& row : rows) {
        run("var c = tolvan_native.CanvasRenderingContext2D.create(false); c.setCanvasWidth(16); "
            "c.setCanvasHeight(16);");
        EXPECT_EQ(run(std::string(row.script) + "; 'ran'"), "ran") << row.script;
        const double got = row.read(native());
        if (row.read == inked)
            EXPECT_NEAR(got, row.expected, 8) << row.script;
        else
            EXPECT_EQ(got, row.expected) << row.script;
    }

    // The class functions convert too: getTextHeight answers its size argument as a number.
    EXPECT_EQ(run("var C = tolvan_native.CanvasRenderingContext2D; [C.getTextHeight('a', 'b', '24'), "
                  "C.getTextHeight()].join()"),
              "24,0");
    // Image properties are read-only numbers and a boolean.
    EXPECT_EQ(run("var i = new tolvan_native.Image(); i.width = 5; "
                  "[i.width, i.height, i.isCompressed, typeof i.imageId].join()"),
              "0,0,false,number");
}

TEST_F(CanvasBindingsTest, ArgumentCountsAndObjectsOfDrawImageAndFillStyle)
{
    const struct {
        const char* call;
        const char* logged; // "" when nothing is logged
    } rows[] = {
        {"c.nativeDrawImage()", "nativeDrawImage() : wrong number of arguments"},
        {"c.nativeDrawImage(null, 1)", "nativeDrawImage() : wrong number of arguments"},
        {"c.nativeDrawImage(null, 1, 2, 3, 4, 5)", "nativeDrawImage() : wrong number of arguments"},
        {"c.nativeDrawImage(null, 1, 2, 3, 4, 5, 6, 7, 8, 9)", "nativeDrawImage() : wrong number of arguments"},
        {"c.nativeSetFillStyle(0, new ArrayBuffer(16), 3)", "nativeSetFillStyle() : wrong number of arguments"},
        // Anything that is no native Image is none, and the call keeps no reference to it (a
        // kept canvas would leave its GL context alive past the test).
        {"c.nativeDrawImage({}, 1, 2)", "nativeDrawImage: image is null"},
        {"c.nativeDrawImage(7, 1, 2, 3, 4)", "nativeDrawImage: image is null"},
        // A canvas stands for its pixels, but drawn onto itself it draws nothing.
        {"c.nativeDrawImage(c, 0, 0, 1, 1, 0, 0, 1, 1)", ""},
        // An empty image at each good count, and a gradient as a buffer or a typed array.
        {"c.nativeDrawImage(new tolvan_native.Image(), 1, 2)", ""},
        {"c.nativeDrawImage(new tolvan_native.Image(), 1, 2, 3, 4, 5, 6, 7, 8)", ""},
        {"c.nativeSetFillStyle(0, new Float32Array([0, 0, 16, 0]).buffer)", ""},
        {"c.nativeSetFillStyle(1, new Float32Array([8, 8, 0, 8, 8, 8]))", ""},
    };
    run("var c = tolvan_native.CanvasRenderingContext2D.create(false);");
    for (const auto& row : rows) {
        const size_t before = log.lines().size();
        run(row.call);
        const std::vector<std::string> lines = log.lines();
        std::string added;
        for (size_t i = before; i < lines.size(); ++i)
            added += lines[i] + "\n";
        if (*row.logged)
            EXPECT_NE(added.find(row.logged), std::string::npos) << row.call << "\n" << added;
        else
            EXPECT_EQ(added, "") << row.call;
    }
}

TEST_F(CanvasBindingsTest, AGradientArrayThatTheTypeArgumentShrinksIsTakenAfterIt)
{
    // The engine gives a shrunk buffer's memory back, so a call that took the gradient before
    // converting its type would read memory that is gone and may crash: the table runs in a
    // child process that must exit 0. Taken after the type, the array is empty, which sets no
    // gradient: the solid fill before stays.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    run(tolvan::test::kShrinkingArrayScript);
    run("var c = tolvan_native.CanvasRenderingContext2D.create(false); c.setCanvasWidth(16); c.setCanvasHeight(16);"
        "c.nativeSetFillStyle(0x00ff00ff);");
    EXPECT_EXIT(
        {
            const std::string failed = tolvan::test::failingCases(
                {
                    {"linear", "var s = shrinking(1 << 20, 1); c.nativeSetFillStyle(s.arg(0), s.view) === undefined"},
                    {"radial", "var s = shrinking(1 << 20, 1); c.nativeSetFillStyle(s.arg(1), s.view.buffer) === undefined"},
                    {"the solid fill stays", "c.fillRect(0, 0, 16, 16); var p = new Uint8Array(1024); "
                                             "c.nativeGetImageData(0, 0, 16, 16, p); [p[0], p[1], p[3]].join() === '0,255,255'"},
                },
                [&](const char* script) { return run(script) == "true"; });
            std::fprintf(stderr, "%s", failed.c_str());
            std::exit(failed.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // A type that leaves the array alone sets the gradient: red to blue along x.
    EXPECT_EQ(run(R"(
        var words = new Uint32Array(8), floats = new Float32Array(words.buffer);
        floats.set([0, 0, 16, 0]); floats[4] = 0; words[5] = 0xff0000ff; floats[6] = 1; words[7] = 0x0000ffff;
        c.nativeSetFillStyle({valueOf: function () { return 0; }}, words);
        c.fillRect(0, 0, 16, 16);
        var p = new Uint8Array(1024);
        c.nativeGetImageData(0, 0, 16, 16, p);
        [p[0] > 200, p[2] < 50, p[15 * 4] < 50, p[15 * 4 + 2] > 200].join())"),
              "true,true,true,true");
}

TEST_F(CanvasBindingsTest, GameLoadFontAnswersJsonForAnyPath)
{
    // Nothing resolves without the game's roots: an empty name, whatever the script names.
    EXPECT_EQ(run("tolvan_native.CanvasRenderingContext2D.gameLoadFont('/usr/share/fonts')"),
              R"({"name":"","path":""})");
    const std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    graphicsEnvironment().resolveFontFile = [&](const std::string& path) {
        return path == "fonts/a\"b.ttf" ? font : std::string();
    };
    EXPECT_EQ(run(R"(JSON.parse(tolvan_native.CanvasRenderingContext2D.gameLoadFont('fonts/a"b.ttf')).name)"),
              "LiberationSans");
    EXPECT_EQ(gameLoadFontJson("fonts/a\"b.ttf"), R"({"name":"LiberationSans","path":")" + font + "\"}");
}

} // namespace
