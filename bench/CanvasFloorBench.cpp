// The floor of the heavy 2D frame (bench/canvas-heavy): the same 4,000 filled 20x15 rectangles
// in 16 colours, 2,000 16x16 sprites from a sheet, 400 anti-aliased circles of radius 6 and
// 200 text quads from a glyph texture, at the same places, drawn with plain OpenGL ES into an
// 800x600 screen. Each frame builds its vertices on the CPU, uploads them once and draws each
// kind in one call (rectangles opaque, the rest blended, premultiplied); each circle is one
// quad whose edge coverage the fragment shader computes. Each frame ends with a one-pixel
// glReadPixels, as the page's getImageData(0, 0, 1, 1). Headless (EGL surfaceless on Mesa).
// bench/canvas-heavy/compare.sh prints its fps beside the runner's and Chromium's.

#include "bench/FloorGL.h"
#include "bench/HeadlessScreen.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvan {
namespace {

using namespace bench;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRects = 4000;
constexpr int kSprites = 2000;
constexpr int kCircles = 400;
constexpr int kTexts = 200;
constexpr int kMaxQuads = kRects;

// Pixel positions go to clip space with y down, as a canvas.
const char* const kSolidVertex =
    "attribute vec2 a_pos; attribute vec4 a_colour; varying vec4 v_colour;"
    "void main() { v_colour = a_colour; gl_Position = vec4(a_pos * vec2(2.0 / 800.0, -2.0 / 600.0) + vec2(-1.0, 1.0), 0.0, 1.0); }";
const char* const kSolidFragment =
    "precision mediump float; varying vec4 v_colour; void main() { gl_FragColor = v_colour; }";
// a_local: the pixel's offset from the centre and the radius; coverage falls off over one pixel.
const char* const kCircleVertex =
    "attribute vec2 a_pos; attribute vec3 a_local; attribute vec4 a_colour; varying vec3 v_local; varying vec4 v_colour;"
    "void main() { v_local = a_local; v_colour = a_colour;"
    " gl_Position = vec4(a_pos * vec2(2.0 / 800.0, -2.0 / 600.0) + vec2(-1.0, 1.0), 0.0, 1.0); }";
const char* const kCircleFragment =
    "precision mediump float; varying vec3 v_local; varying vec4 v_colour;"
    "void main() { float coverage = clamp(v_local.z + 0.5 - length(v_local.xy), 0.0, 1.0);"
    " gl_FragColor = v_colour * coverage; }";

struct SolidVertex {
    float x, y;
    uint8_t rgba[4];
};
struct CircleVertex {
    float x, y, ox, oy, radius;
    uint8_t rgba[4];
};

struct Colour {
    uint8_t r, g, b;
};

// The page's 16 colours.
Colour colourOf(int c)
{
    return {uint8_t((c * 53) & 255), uint8_t((c * 97 + 40) & 255), uint8_t((c * 151 + 80) & 255)};
}

void setColour(uint8_t* rgba, Colour colour)
{
    rgba[0] = colour.r;
    rgba[1] = colour.g;
    rgba[2] = colour.b;
    rgba[3] = 255;
}

// The page's sheet: four 16x16 frames, each a square of one colour with a circle of another.
std::vector<uint8_t> sheetTexels()
{
    std::vector<uint8_t> texels(64 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const int frame = x / 16;
            const float dx = float(x % 16) + 0.5f - 8.0f, dy = float(y) + 0.5f - 8.0f;
            const Colour colour = colourOf(dx * dx + dy * dy <= 25.0f ? frame * 4 + 2 : frame * 4);
            setColour(&texels[size_t(y * 64 + x) * 4], colour);
        }
    return texels;
}

struct Frame {
    std::vector<SolidVertex> rects;
    std::vector<TexturedVertex> sprites, texts;
    std::vector<CircleVertex> circles;

    // The page's frame n, as vertices.
    void build(int n)
    {
        rects.clear();
        sprites.clear();
        texts.clear();
        circles.clear();
        for (int r = 0; r < kRects; ++r) {
            const float x = float((r * 37 + n) % 780), y = float((r * 53) % 585);
            SolidVertex corner{x, y, {}};
            setColour(corner.rgba, colourOf(r & 15));
            for (int c = 0; c < 4; ++c) {
                corner.x = x + (c & 1 ? 20.0f : 0.0f);
                corner.y = y + (c & 2 ? 15.0f : 0.0f);
                rects.push_back(corner);
            }
        }
        for (int s = 0; s < kSprites; ++s) {
            const float u = float((s & 3) * 16) / 64.0f;
            pushQuad(sprites, float((s * 41 + n * 2) % 784), float((s * 59) % 584), 16, 16, u, 0, u + 0.25f, 1);
        }
        for (int a = 0; a < kCircles; ++a) {
            const float cx = float((a * 73) % 790 + 5), cy = float((a * 31 + n) % 590 + 5);
            constexpr float radius = 6.0f, half = radius + 1.0f;
            CircleVertex corner{0, 0, 0, 0, radius, {}};
            setColour(corner.rgba, colourOf((a * 7) & 15));
            for (int c = 0; c < 4; ++c) {
                corner.ox = c & 1 ? half : -half;
                corner.oy = c & 2 ? half : -half;
                corner.x = cx + corner.ox;
                corner.y = cy + corner.oy;
                circles.push_back(corner);
            }
        }
        for (int t = 0; t < kTexts; ++t) {
            const int label = t % kLabels;
            const float v0 = float(label) / kLabels, v1 = float(label + 1) / kLabels;
            // The alphabetic baseline sits about 11 pixels below the cell's top.
            pushQuad(texts, float((t * 97) % 740), float((t * 43) % 580 + 14 - 11), kLabelWidth, kLabelHeight, 0, v0,
                     1, v1);
        }
    }
};

void BM_CanvasHeavyFloor(benchmark::State& state)
{
    bench::HeadlessScreen screen(kWidth, kHeight);
    if (!screen.valid()) {
        state.SkipWithError("no headless GL");
        return;
    }
    screen.context()->makeContextCurrent();
    {
        Program solid(kSolidVertex, kSolidFragment), textured(kTexturedVertex, kTexturedFragment),
            circle(kCircleVertex, kCircleFragment);
        Texture sheet(64, 16, sheetTexels()), labels(kLabelWidth, kLabelHeight * kLabels, labelTexels());
        QuadBuffers buffers(kMaxQuads);
        prepareScreen(kWidth, kHeight, textured);

        Frame frame;
        std::vector<uint8_t> upload;
        int n = 0;
        uint8_t pixel[4] = {};
        for (auto _ : state) {
            frame.build(n++);
            // One upload for the frame: each kind's vertices one after the other.
            const size_t rectBytes = frame.rects.size() * sizeof(SolidVertex);
            const size_t spriteBytes = frame.sprites.size() * sizeof(TexturedVertex);
            const size_t circleBytes = frame.circles.size() * sizeof(CircleVertex);
            const size_t textBytes = frame.texts.size() * sizeof(TexturedVertex);
            upload.resize(rectBytes + spriteBytes + circleBytes + textBytes);
            std::memcpy(upload.data(), frame.rects.data(), rectBytes);
            std::memcpy(upload.data() + rectBytes, frame.sprites.data(), spriteBytes);
            std::memcpy(upload.data() + rectBytes + spriteBytes, frame.circles.data(), circleBytes);
            std::memcpy(upload.data() + rectBytes + spriteBytes + circleBytes, frame.texts.data(), textBytes);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(upload.size()), upload.data(), GL_STREAM_DRAW);

            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_BLEND);
            glUseProgram(solid.id);
            attribute(0, 2, GL_FLOAT, GL_FALSE, sizeof(SolidVertex), offsetof(SolidVertex, x));
            glDisableVertexAttribArray(1);
            attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SolidVertex), offsetof(SolidVertex, rgba));
            glDrawElements(GL_TRIANGLES, kRects * 6, GL_UNSIGNED_SHORT, nullptr);

            glEnable(GL_BLEND);
            glUseProgram(textured.id);
            glBindTexture(GL_TEXTURE_2D, sheet.id);
            size_t base = rectBytes;
            texturedAttributes(base);
            glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);

            glUseProgram(circle.id);
            base += spriteBytes;
            attribute(0, 2, GL_FLOAT, GL_FALSE, sizeof(CircleVertex), base + offsetof(CircleVertex, x));
            attribute(1, 3, GL_FLOAT, GL_FALSE, sizeof(CircleVertex), base + offsetof(CircleVertex, ox));
            attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(CircleVertex), base + offsetof(CircleVertex, rgba));
            glDrawElements(GL_TRIANGLES, kCircles * 6, GL_UNSIGNED_SHORT, nullptr);

            glUseProgram(textured.id);
            glBindTexture(GL_TEXTURE_2D, labels.id);
            base += circleBytes;
            texturedAttributes(base);
            glDrawElements(GL_TRIANGLES, kTexts * 6, GL_UNSIGNED_SHORT, nullptr);

            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            benchmark::DoNotOptimize(pixel);
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_CanvasHeavyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
