// Browser pages that draw with WebGL or Canvas 2D, run end to end by tolvan-headless from a
// local server. WebGL pages:
// the WebGL classes are there, drawing into the screen moves the state to "running", and the
// screenshot holds the scene, pixel for pixel within a small tolerance of the PNG headless
// Chromium made of the same page (runtime/graphics/webgl/tests/data/<page>/make-reference.sh).
//   webgl-page            the WebGL scene of the graphics tests;
//   webgl-canvas-texture  offscreen WebGL canvases as the image of texImage2D and
//                         texSubImage2D, one of them resized after its script bound textures.
// The same pages, one that draws a 2D canvas into a WebGL texture and a Canvas 2D page that
// draws an offscreen canvas, run again with the batched GL path ("nativeGLBatch"): the
// screenshot must be the same, pixel for pixel (fractional line widths included), and the
// Canvas 2D page's put-then-get of translucent pixels gives them back within one level.
// Pages that draw once and then leave the screen alone (runtime/graphics/webgl/tests/data/
// draw-once) still show their scene in the screenshot 5 s later, against Chromium's PNG; a 2D
// canvas uploaded by a second WebGL context lands in that context's texture, batched or not.
// Canvas 2D pages (tools/headless/tests/data/canvas2d-screen) are checked at probe pixels of the
// screenshot and of their own read-backs. A WebGL page that draws another picture every frame
// (tools/headless/tests/data/frame-readback) must read back each frame's own picture.

#include "tools/headless/tests/support/RgbaImage.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tolvan::test {
namespace {

const std::string kPagesDir = LocalServer::sourcePath("runtime/graphics/webgl/tests/data");

class WebGLPageRunTest : public ::testing::TestWithParam<const char*> {
protected:
    const std::string pageDir = kPagesDir + "/" + GetParam();
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), pageDir}};
};

TEST_P(WebGLPageRunTest, ScreenshotMatchesTheChromiumReference)
{
    const std::string shot = home.file("shot.png");
    const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x64 --frames 5 --timeout 30 --screenshot " +
                                               shot + " " + server.url("/index.html") + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(hasLine(run.out, "@onState {\"state\":\"running\"}")) << run.out;
    EXPECT_EQ(run.out.find("@onJSError"), std::string::npos) << run.out;

    RgbaImage ours, reference;
    ASSERT_TRUE(readPng(shot, ours)) << run.out;
    ASSERT_TRUE(readPng(pageDir + "/reference.png", reference));
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);

    // Rasterisers may differ by a step along edges and in gradients: a pixel counts as
    // different past 12 levels in any colour channel, and at most 1% may differ.
    const int different = differentPixels(ours, reference, 12, 3);
    const int total = ours.width * ours.height;
    EXPECT_LE(different, total / 100) << different << " of " << total << " pixels differ";
}

// The page at `pageDir` run by tolvan-headless with the extra arguments; its screenshot read.
ShellCommand runPage(const LocalServer& server, const std::string& shot, const std::string& extra)
{
    return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x64 --frames 5 --timeout 30 " + extra
                             + " --screenshot " + shot + " " + server.url("/index.html") + " 2>&1");
}

class BatchedPageRunTest : public ::testing::TestWithParam<const char*> {
protected:
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                         LocalServer::sourcePath(GetParam())}};
};

TEST_P(BatchedPageRunTest, DrawsTheSamePixelsAsThePerCallPath)
{
    const ShellCommand perCall = runPage(server, home.file("per-call.png"), "");
    const ShellCommand batched = runPage(server, home.file("batched.png"), "--option nativeGLBatch=YES");
    ASSERT_EQ(perCall.status, 0) << perCall.out;
    ASSERT_EQ(batched.status, 0) << batched.out;
    for (const char* fault : {"@onJSError", "glbatch", "Invalid Native Object"})
        EXPECT_EQ(batched.out.find(fault), std::string::npos) << batched.out;
    if (batched.out.find("batch target ") != std::string::npos) {
        EXPECT_TRUE(hasLine(perCall.out, "JS:INFO:batch target 0")) << perCall.out;
        EXPECT_FALSE(hasLine(batched.out, "JS:INFO:batch target 0")) << batched.out;
    }

    // A page that puts translucent pixels reads them back as put (within one level) either way.
    for (const ShellCommand* run : {&perCall, &batched}) {
        const size_t at = run->out.find("JS:INFO:round trip off by ");
        if (std::string(GetParam()).find("batch-canvas2d") != std::string::npos) {
            EXPECT_NE(at, std::string::npos) << run->out;
        }
        if (at != std::string::npos) {
            EXPECT_LE(std::atoi(run->out.c_str() + at + 26), 1) << run->out.substr(at, 80);
        }
    }

    RgbaImage ours, batchedImage;
    ASSERT_TRUE(readPng(home.file("per-call.png"), ours));
    ASSERT_TRUE(readPng(home.file("batched.png"), batchedImage));
    ASSERT_EQ(batchedImage.width, ours.width);
    ASSERT_EQ(batchedImage.height, ours.height);
    int different = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        different += ours.pixels[i] != batchedImage.pixels[i];
    EXPECT_EQ(different, 0);
    // Something was drawn: not one colour over the whole screen.
    EXPECT_NE(std::count(ours.pixels.begin(), ours.pixels.end(), ours.pixels[0]), std::ptrdiff_t(ours.pixels.size()));
}

INSTANTIATE_TEST_SUITE_P(Pages, BatchedPageRunTest,
                         ::testing::Values("runtime/graphics/webgl/tests/data/webgl-page",
                                           "runtime/graphics/webgl/tests/data/webgl-canvas-texture",
                                           "runtime/graphics/glbatch/tests/data/batch-canvas2d",
                                           "tools/headless/tests/data/canvas2d-screen"),
                         [](const auto& info) {
                             std::string name = std::string(info.param).substr(std::string(info.param).rfind('/') + 1);
                             std::erase(name, '-');
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(Pages, WebGLPageRunTest, ::testing::Values("webgl-page", "webgl-canvas-texture"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

class DrawOncePageRunTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), kPagesDir}};
};

TEST_P(DrawOncePageRunTest, TheScreenshotFiveSecondsLaterShowsTheScene)
{
    const auto [page, referenceFile] = GetParam();
    const std::string shot = home.file("shot.png");
    // Once the page has drawn (state "running", however long a slow build takes to get there),
    // 300 frames that draw nothing: five seconds at the display's pace. The time-out only
    // bounds a run that never gets there.
    const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) +
                                               " --size 64x64 --count-from running --frames 300 --timeout 600 --screenshot " +
                                               shot + " " + server.url(std::string("/draw-once/") + page) + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(hasLine(run.out, "@onState {\"state\":\"running\"}")) << run.out;
    EXPECT_EQ(run.out.find("@onJSError"), std::string::npos) << run.out;

    RgbaImage ours, reference;
    ASSERT_TRUE(readPng(shot, ours)) << run.out;
    ASSERT_TRUE(readPng(kPagesDir + "/draw-once/" + referenceFile, reference));
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    const int different = differentPixels(ours, reference, 12, 4);
    const int total = ours.width * ours.height;
    EXPECT_LE(different, total / 100) << different << " of " << total << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Pages, DrawOncePageRunTest,
                         ::testing::Values(std::make_pair("index.html", "reference.png"),
                                           std::make_pair("offscreen.html", "reference.png"),
                                           std::make_pair("canvas2d.html", "reference-2d.png")),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             return name.substr(0, name.find('.'));
                         });

// Per call and on the batched GL path, whose copy command names the uploading context.
class CanvasUploadPageRunTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CanvasUploadPageRunTest, ACanvasLandsInTheUploadingContextsTexture)
{
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), kPagesDir}};
    const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x64 --frames 2 --timeout 30 "
                                               + GetParam() + " " + server.url("/draw-once/upload.html") + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* line : {"JS:INFO:second 0,255,0,255 0", "JS:INFO:screen 0,0,0,0 0",
                             // WebGL 1.0 has STENCIL_INDEX8 and no STENCIL_INDEX.
                             "JS:INFO:constants undefined number"})
        EXPECT_TRUE(hasLine(run.out, line)) << line << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Paths, CanvasUploadPageRunTest, ::testing::Values("", "--option nativeGLBatch=YES"),
                         [](const auto& info) { return std::string(*info.param ? "Batched" : "PerCall"); });

struct Probe {
    int x, y;
    uint8_t r, g, b;
};

// The pages draw a blue background, a red square at (8, 8, 16, 16) and a white square at the
// bottom left; the screen canvas page adds a green sprite at (40, 40).
class Canvas2DPageRunTest : public ::testing::Test {
protected:
    ShellCommand runPage(const std::string& page, const std::string& shot)
    {
        return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x64 --frames 5 --timeout 30 --screenshot "
                                 + shot + " " + server.url("/" + page) + " 2>/dev/null");
    }
    void expectProbes(const std::string& shot, std::initializer_list<Probe> probes)
    {
        RgbaImage image;
        ASSERT_TRUE(readPng(shot, image));
        ASSERT_EQ(image.width, 64);
        for (const Probe& probe : probes) {
            const size_t i = (size_t(probe.y) * size_t(image.width) + size_t(probe.x)) * 4;
            EXPECT_EQ(image.pixels[i], probe.r) << probe.x << "," << probe.y;
            EXPECT_EQ(image.pixels[i + 1], probe.g) << probe.x << "," << probe.y;
            EXPECT_EQ(image.pixels[i + 2], probe.b) << probe.x << "," << probe.y;
        }
    }

    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                         LocalServer::sourcePath("tools/headless/tests/data/canvas2d-screen")}};
};

TEST_F(Canvas2DPageRunTest, ScreenCanvasDrawsEveryFrameAndReadsBackWhatItDrew)
{
    const std::string shot = home.file("shot.png");
    const ShellCommand run = runPage("index.html", shot);
    ASSERT_EQ(run.status, 0) << run.out;
    // Drawing only in 2D is drawing: the game runs.
    EXPECT_TRUE(hasLine(run.out, "@onState {\"state\":\"running\"}")) << run.out;
    EXPECT_EQ(run.out.find("@onJSError"), std::string::npos) << run.out;
    for (const char* line : {"JS:INFO:mid-frame 255,0,0,255", "JS:INFO:red 255,0,0,255", "JS:INFO:sprite 0,255,0,255",
                             "JS:INFO:corner 255,255,255,255", "JS:INFO:background 0,0,255,255",
                             "JS:INFO:offscreen 0,255,0,255", "JS:INFO:dataurl true",
                             "JS:INFO:thumbnail 255,0,0,255 0,255,0,255"})
        EXPECT_TRUE(hasLine(run.out, line)) << line << "\n" << run.out;
    expectProbes(shot, {{12, 12, 255, 0, 0}, {44, 44, 0, 255, 0}, {4, 60, 255, 255, 255}, {60, 2, 0, 0, 255}});
}

TEST_F(Canvas2DPageRunTest, CanvasShownThroughADrawingBufferTakesTheScreen)
{
    const std::string shot = home.file("shot.png");
    const ShellCommand run = runPage("buffer.html", shot);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(hasLine(run.out, "@onState {\"state\":\"running\"}")) << run.out;
    expectProbes(shot, {{12, 12, 255, 0, 0}, {4, 60, 255, 255, 255}, {60, 2, 0, 0, 255}});
}

// Every frame of tools/headless/tests/data/frame-readback draws a picture of its own, slow
// enough that the driver is still rasterising it when it is presented and the next frame
// starts: each frame's read-back holds exactly its own picture, and the screenshot after the
// run holds the last one's.
TEST(FrameReadBackPageTest, EachFrameAndTheScreenshotHoldTheirOwnPicture)
{
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                         LocalServer::sourcePath("tools/headless/tests/data/frame-readback")}};
    const std::string shot = home.file("shot.png");
    const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --bench --size 96x96 --frames 12 --timeout 30 --screenshot "
                                               + shot + " " + server.url("/index.html") + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("@onJSError"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" wrong at "), std::string::npos) << run.out;

    // The last frame drawn, and its two colours.
    int frames = 0, last = 0;
    std::array<int, 6> drew {};
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        int n = 0;
        std::array<int, 6> c {};
        frames += line.starts_with("JS:INFO:frame ") && line.ends_with(" ok");
        if (std::sscanf(line.c_str(), "JS:INFO:drew %d %d,%d,%d %d,%d,%d", &n, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) == 7
            && n > last) {
            last = n;
            drew = c;
        }
    }
    EXPECT_GE(frames, 3) << run.out;
    ASSERT_EQ(frames, last) << run.out;

    RgbaImage image;
    ASSERT_TRUE(readPng(shot, image)) << run.out;
    ASSERT_EQ(image.width, 96);
    for (int y : {0, 47, 95}) {
        const auto left = image.at(20, y), right = image.at(70, y);
        EXPECT_EQ((std::array<int, 6> {left[0], left[1], left[2], right[0], right[1], right[2]}), drew) << "row " << y << ", frame " << last;
    }
}

} // namespace
} // namespace tolvan::test
