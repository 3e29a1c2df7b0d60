// The floor of the display-list scene (bench/native-render): the same 5,000 moving 16x16
// sprites from a 64x64 sheet of sixteen frames and 200 text quads from a glyph texture, at the
// page's places, on a #202020 background, drawn with plain OpenGL ES into an 800x600 screen.
// Each frame builds its vertices on the CPU, uploads them once and draws the sprites in one
// call (opaque, unblended) and the texts in another (blended, premultiplied). Frames are
// pipelined as the runner's headless present does: each waits for the frame before it, so at
// most one frame is in flight. Headless (EGL surfaceless on Mesa).
// bench/native-render/compare.sh prints its fps beside the two pages'.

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
constexpr int kSprites = 5000;
constexpr int kTexts = 200;

// Sixteen opaque 16x16 frames in a 4x4 sheet, each a square of one grey with a lighter circle.
std::vector<uint8_t> sheetTexels()
{
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int frame = (y / 16) * 4 + x / 16;
            const float dx = float(x % 16) + 0.5f - 8.0f, dy = float(y % 16) + 0.5f - 8.0f;
            const auto grey = uint8_t(frame * 12 + (dx * dx + dy * dy <= 25.0f ? 60 : 0));
            uint8_t* texel = &texels[size_t(y * 64 + x) * 4];
            texel[0] = texel[1] = texel[2] = grey;
            texel[3] = 255;
        }
    return texels;
}

// The page's frame n, as vertices: the sprites, then the texts.
void buildFrame(int n, std::vector<TexturedVertex>& out)
{
    out.clear();
    for (int s = 0; s < kSprites; ++s) {
        const float u = float((s & 3) * 16) / 64.0f, v = float(((s >> 2) & 3) * 16) / 64.0f;
        pushQuad(out, float((s * 41 + n * 2) % 784), float((s * 59 + n) % 584), 16, 16, u, v, u + 0.25f, v + 0.25f);
    }
    for (int t = 0; t < kTexts; ++t) {
        const int label = (t + n) % kLabels;
        const float v0 = float(label) / kLabels, v1 = float(label + 1) / kLabels;
        pushQuad(out, float((t * 97) % 740), float((t * 43) % 580 + 8), kLabelWidth, kLabelHeight, 0, v0, 1, v1);
    }
}

void BM_NativeRenderFloor(benchmark::State& state)
{
    HeadlessScreen screen(kWidth, kHeight);
    if (!screen.valid()) {
        state.SkipWithError("no headless GL");
        return;
    }
    screen.context()->makeContextCurrent();
    {
        Program textured(kTexturedVertex, kTexturedFragment);
        Texture sheet(64, 64, sheetTexels()), labels(kLabelWidth, kLabelHeight * kLabels, labelTexels());
        QuadBuffers buffers(kSprites + kTexts);
        prepareScreen(kWidth, kHeight, textured);
        texturedAttributes(0);

        std::vector<TexturedVertex> vertices;
        GLsync inFlight = nullptr;
        int n = 0;
        for (auto _ : state) {
            buildFrame(n++, vertices);
            // A new store each frame: the frame in flight still reads the last one.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(TexturedVertex)), vertices.data(),
                         GL_STREAM_DRAW);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, sheet.id);
            glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);
            glEnable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, labels.id);
            glDrawElements(GL_TRIANGLES, kTexts * 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(size_t(kSprites) * 6 * sizeof(uint16_t)));
            GLsync next = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glFlush();
            if (inFlight) {
                glClientWaitSync(inFlight, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
                glDeleteSync(inFlight);
            }
            inFlight = next;
        }
        if (inFlight) {
            glClientWaitSync(inFlight, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(inFlight);
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_NativeRenderFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
