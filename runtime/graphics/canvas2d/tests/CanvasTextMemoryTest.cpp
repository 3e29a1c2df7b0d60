// Text that a page draws under a changing scale, and text far larger than the canvas, through
// the script world (a real JavaScriptCore context with the canvas glue) in a child process
// whose address space is held to what it had plus a margin: the memory must stay flat, and
// the large text must draw what shows without allocating the whole of it.

#include "runtime/graphics/canvas2d/tests/support/CanvasScriptTest.h"
#include "tools/testing/AddressSpace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tolvan;

namespace {

// Far below what a face per frame (its font file mapped again, about 0.4 MB) or one whole
// 20,000 px text bitmap (gigabytes) would take.
constexpr long kMarginBytes = 512L << 20;

class CanvasTextMemoryTest : public tolvan::test::CanvasScriptTest {
protected:
    void SetUp() override
    {
        CanvasScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        loadCanvasGlue();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Faces, text textures and the engine's first frames are made before the limit.
        load(R"(
            var canvas = makeCanvas(320, 120), ctx = canvas.getContext('2d');
            function frame(scale, font, text) {
                ctx.setTransform(1, 0, 0, 1, 0, 0);
                ctx.clearRect(0, 0, 320, 120);
                ctx.save();
                ctx.translate(160, 60);
                ctx.scale(scale, scale);
                ctx.font = font;
                ctx.textAlign = 'center';
                ctx.textBaseline = 'middle';
                ctx.fillStyle = '#ffffff';
                ctx.fillText(text, 0, 0);
                ctx.restore();
                // The read-back draws the frame's recording.
                return ctx.getImageData(160, 60, 1, 1).data[3];
            }
            for (var i = 0; i < 20; ++i)
                frame(1 + i / 20, '24px sans-serif', 'Tap to start');
            'ready')");
    }

    // Runs `script` (true when its case holds) in a child held to its memory now plus the margin.
    void expectWithinMemory(const char* script)
    {
        EXPECT_EXIT(
            {
                tolvan::test::holdAddressSpace(kMarginBytes);
                const std::string result = run(script);
                std::fprintf(stderr, "%s\n", result.c_str());
                std::exit(result == "true" ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
};

TEST_F(CanvasTextMemoryTest, ALabelPulsingUnderAScaleKeepsMemoryFlat)
{
    // Every frame a scale of its own, so every frame a size never drawn before.
    expectWithinMemory(R"(
        var inked = 0;
        for (var f = 0; f < 3000; ++f)
            inked += frame(1.5 + 0.5 * Math.sin(f * 0.05) + f * 1e-4, '24px sans-serif', 'Tap to start') > 0 ? 1 : 0;
        inked >= 0)");
}

TEST_F(CanvasTextMemoryTest, HugeFontsAndEndlessScalesDrawWhatShowsWithinMemory)
{
    // A 20,000 px and a 5,000 px font draw the part over the canvas: the middle stem of nine
    // I's covers the centre. An endless scale draws nothing and leaves the canvas clear.
    expectWithinMemory(R"(
        var huge = frame(1, '20000px Arial', 'IIIIIIIII');
        var large = frame(1, '5000px Arial', 'IIIIIIIII');
        var scaled = frame(4000, '5px Arial', 'IIIIIIIII');
        var endless = frame(Infinity, '24px Arial', 'Tap to start');
        var nan = frame(NaN, '24px Arial', 'Tap to start');
        huge > 200 && large > 200 && scaled > 200 && endless === 0 && nan === 0)");
}

} // namespace
