#include "base/Base64.h"
#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/webgl/tests/support/WebGLTesting.h"
#include "runtime/io/FileTool.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvan;

namespace {

std::vector<uint8_t> pngBytes(const std::vector<uint8_t>& rgba, int width, int height, int components = 4)
{
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<uint8_t*>(data);
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                                 bytes, bytes + size);
        },
        &out, width, height, components, rgba.data(), width * components);
    return out;
}

std::string dataUrl(const std::vector<uint8_t>& png)
{
    return "data:image/png;base64," + base64EncodeString(png.data(), png.size());
}

// A PNG whose header claims `width` x `height`: nothing past the header is needed to refuse it.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = pngBytes(std::vector<uint8_t>(4, 255), 1, 1);
    const uint8_t size[8] = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                             uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height)};
    memcpy(png.data() + 16, size, 8);
    return png;
}

TEST(ImageCodecTest, PixelConversions)
{
    struct Premultiplied {
        uint8_t in[4];
        uint8_t out[4];
    } premultiplied[] = {
        {{255, 255, 255, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
    };
    for (const auto& row : premultiplied) {
        uint8_t pixel[4];
        memcpy(pixel, row.in, 4);
        premultiplyPixels(pixel, 1, 1);
        EXPECT_EQ(0, memcmp(pixel, row.out, 4)) << int(row.in[0]) << "," << int(row.in[3]);
    }

    uint8_t rows[6] = {1, 2, 3, 4, 5, 6};
    flipPixelRows(rows, 2, 3);
    EXPECT_EQ((std::vector<uint8_t>(rows, rows + 6)), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));

    const uint8_t rgba[4] = {0xFF, 0x80, 0x10, 0xFF};
    struct Packed {
        uint32_t type;
        int components;
        uint16_t value;
    } packed[] = {
        {GL_UNSIGNED_SHORT_4_4_4_4, 4, 0xF81F},
        {GL_UNSIGNED_SHORT_5_5_5_1, 4, uint16_t((0x1F << 11) | (0x10 << 6) | (0x02 << 1) | 1)},
        {GL_UNSIGNED_SHORT_5_6_5, 3, uint16_t((0x1F << 11) | (0x20 << 5) | 0x02)},
    };
    for (const auto& row : packed) {
        PixelBuffer out = convertPixels(rgba, 1, 1, row.components, row.type);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(*reinterpret_cast<uint16_t*>(out.get()), row.value) << std::hex << row.type;
    }
    test::LogCapture log;
    EXPECT_EQ(convertPixels(rgba, 1, 1, 4, GL_UNSIGNED_SHORT_5_6_5), nullptr);
    EXPECT_NE(log.all().find("convert_pixels failed: GL_UNSIGNED_SHORT_5_6_5 with 4 components"), std::string::npos);
    EXPECT_EQ(convertPixels(rgba, 1, 1, 4, GL_FLOAT), nullptr);
}

TEST(ImageCodecTest, DataUrlPayloadAndJpegQuality)
{
    struct {
        const char* text;
        const char* payload;
    } payloads[] = {
        {"data:image/png;base64,AAAA", "AAAA"},
        {"data:image/jpeg;base64,QUJD", "QUJD"},
        {"QUJD?v=1", "QUJD"},
        {"plain text", ""},
        {"data:image/png;base64,", ""},
    };
    for (const auto& row : payloads)
        EXPECT_EQ(dataUrlPayload(row.text), row.payload) << row.text;

    struct {
        double quality;
        int percent;
    } qualities[] = {{0.8, 80}, {1.0, 100}, {0.0, 1}, {0.004, 1}, {80.0, 92}, {-1.0, 92}, {std::nan(""), 92}};
    for (const auto& row : qualities)
        EXPECT_EQ(jpegQualityPercent(row.quality), row.percent) << row.quality;
}

TEST(ImageCodecTest, DecodesThroughStbAndLibpngAndRefusesOversizedImages)
{
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> png = pngBytes(rgba, 2, 2);
    int32_t w = 0, h = 0;
    PixelBuffer decoded = decodeImageMemory(png.data(), png.size(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(0, memcmp(decoded.get(), rgba.data(), rgba.size()));

    // libpng gives the same pixels, and reaches the channel count asked for.
    PixelBuffer viaLibpng = decodePngMemory(png.data(), png.size(), &w, &h, 4);
    ASSERT_NE(viaLibpng, nullptr);
    EXPECT_EQ(0, memcmp(viaLibpng.get(), rgba.data(), rgba.size()));
    const std::vector<uint8_t> grey = pngBytes({10, 200}, 2, 1, 1);
    PixelBuffer expanded = decodePngMemory(grey.data(), grey.size(), &w, &h, 4);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ((std::vector<uint8_t>(expanded.get(), expanded.get() + 8)),
              (std::vector<uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));
    EXPECT_EQ(decodePngMemory(png.data(), 20, &w, &h, 4), nullptr) << "a truncated file";

    test::LogCapture log;
    const std::vector<uint8_t> huge = pngClaiming(16385, 16);
    EXPECT_EQ(decodeImageMemory(huge.data(), huge.size(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    EXPECT_NE(log.all().find("Image too large: 16385x16"), std::string::npos);
    EXPECT_FALSE(imageSizeAllowed(16384, 16384)) << "1 GiB of pixels";
    EXPECT_TRUE(imageSizeAllowed(8192, 8192));
}

TEST(ImageCodecTest, EncodesPngDataUrlsAtSourceOrOutputSize)
{
    const std::vector<uint8_t> rgba = test::quadrantImage(4, 4, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                                          {255, 255, 255, 255});
    struct {
        int outWidth, outHeight;
        bool flip;
        int expectWidth, expectHeight;
        bool topLeftRed;
    } cases[] = {{0, 0, false, 4, 4, true}, {8, 2, false, 8, 2, true}, {0, 0, true, 4, 4, false}};
    for (const auto& c : cases) {
        const std::string url = encodePngDataUrl(rgba.data(), 4, 4, c.flip, c.outWidth, c.outHeight);
        const std::string png = base64DecodeString(url.data() + 22, url.size() - 22);
        int w = 0, h = 0, n = 0;
        uint8_t* pixels =
            stbi_load_from_memory(reinterpret_cast<const uint8_t*>(png.data()), int(png.size()), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, c.expectWidth);
        EXPECT_EQ(h, c.expectHeight);
        EXPECT_EQ(pixels[0] > 200 && pixels[2] < 50, c.topLeftRed) << int(pixels[0]) << "," << int(pixels[2]);
        stbi_image_free(pixels);
    }
}

// Image loads fire their script events.
class ImageLoadTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        FileTool::reset();
        FileTool::setWorkDirectory(log.home().path());
        graphicsEnvironment() = {};
        test::registerTestImageClass(context, engine->runtimeJsObject());
        run("var events = []; var img = new tolvan_native.Image();"
            "img.onload = function () { events.push('load ' + this.width + 'x' + this.height); };"
            "img.onerror = function () { events.push('error'); };");
    }
    void TearDown() override
    {
        stopEngine();
        graphicsEnvironment() = {};
        FileTool::reset();
    }
};

TEST_F(ImageLoadTest, LoadsHeadersFromDataUrlsAndFiles)
{
    const std::vector<uint8_t> png = pngBytes(std::vector<uint8_t>(3 * 2 * 4, 200), 3, 2);
    const std::string path = log.home().file("img.png");
    FileTool::writeFile(path, png.data(), png.size());
    const std::string empty = log.home().file("empty.png");
    FileTool::writeFile(empty, "", 0);
    const std::string text = log.home().file("text.png");
    FileTool::writeFile(text, "not a picture", 13);
    // The same picture outside the game's folders, and a link to it from inside.
    const test::TempHome elsewhere;
    const std::string outside = elsewhere.file("img.png");
    FileTool::writeFile(outside, png.data(), png.size());
    const std::string link = log.home().file("link.png");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    struct {
        std::string call;
        const char* event;
        int sourceKind;
    } cases[] = {
        {"img.loadData('" + dataUrl(png) + "')", "load 3x2", Image::SourceMemory},
        {"img.loadData('no image here')", "error", Image::SourceMemory},
        {"img.load('" + path + "')", "load 3x2", Image::SourcePath},
        {"img.load('" + log.home().file("missing.png") + "')", "error", Image::SourcePath},
        {"img.load('" + empty + "')", "error", Image::SourcePath},
        {"img.load('" + text + "')", "error", Image::SourcePath},
        {"img.load('" + outside + "')", "error", Image::SourcePath},
        {"img.load('" + link + "')", "error", Image::SourcePath},
        {"img.load('" + log.home().file("../") + std::filesystem::path(outside).parent_path().filename().string() + "/img.png')", "error", Image::SourcePath},
        {"img.loadData('" + dataUrl(pngClaiming(16385, 16)) + "')", "error", Image::SourcePath},
        {"img.load('https://example.com/a.png')", "", Image::SourcePath},
    };
    for (const auto& c : cases) {
        run("events = [];" + c.call);
        EXPECT_EQ(runString("events.join('|')"), c.event) << c.call;
        EXPECT_EQ(runNumber("img.sourceKind"), c.sourceKind) << c.call;
    }
    EXPECT_NE(log.all().find("Image too large: 16385x16"), std::string::npos);
    // A failed load says which file and why.
    EXPECT_NE(log.all().find("Could not load image " + empty + ": empty file"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("Could not load image " + text + ": unknown image type"), std::string::npos)
        << log.all();

    // A handler that throws goes the way of every script error.
    run("img.onload = function () { throw new Error('handler failed'); }; img.loadData('" + dataUrl(png) + "')");
    ASSERT_EQ(host.jsErrors.size(), 1u);
    EXPECT_NE(host.jsErrors[0].find("handler failed"), std::string::npos);
}

TEST_F(ImageLoadTest, WorkersReadTheHeaderAndTheMainThreadFiresTheEvent)
{
    ASSERT_TRUE(createWorkerPool());
    static int placeholder;
    ASSERT_TRUE(addWorkerThread(reinterpret_cast<NativeContext*>(&placeholder)));
    const std::vector<uint8_t> png = pngBytes(std::vector<uint8_t>(5 * 4 * 4, 9), 5, 4);
    run("img.loadData('" + dataUrl(png) + "'); var completeAtCall = img.complete;");
    // The image stays alive for its load even when the script lets go of it.
    run("img = null;");
    engine->collectGarbageNow();
    for (int i = 0; i < 500 && runString("events.join('|')").empty(); ++i) {
        runFrameTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    destroyWorkerPool();
    EXPECT_FALSE(runBool("completeAtCall"));
    EXPECT_EQ(runString("events.join('|')"), "load 5x4");
}

} // namespace
