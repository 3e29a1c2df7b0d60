// A canvas frame through the vector renderer: 10,000 small filled paths and 1,000 stroked
// polylines into an 800x600 screen canvas, flushed to GL, each frame ending with glFinish
// so that the figures are whole frames. A second run records the same frame and drops it,
// the CPU side alone. Headless (EGL surfaceless on Mesa).

#include "bench/HeadlessScreen.h"
#include "platform/GLPlatform.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/vector/VectorCanvas.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

namespace tolvan {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFills = 10000;
constexpr int kStrokes = 1000;
constexpr uint32_t kColors[] = {0xe04040ff, 0x40a040ff, 0x4060e0ff, 0xd0c030ff, 0x80808080};

struct Headless {
    Headless()
    {
        if (!display.valid())
            return;
        gl::viewport(0, 0, kWidth, kHeight);
        GLContext* screen = display.context();
        canvas = VectorCanvas::create(true, screen->getDefaultFramebuffer(), screen->getStencilRenderbuffer());
    }
    ~Headless() { canvas.reset(); }

    bench::HeadlessScreen display{kWidth, kHeight};
    std::unique_ptr<VectorCanvas> canvas;
};

Headless& headless()
{
    static Headless instance;
    return instance;
}

// The frame's drawing: small quads in runs of one colour, as sprites and tiles come, and
// short polylines.
void drawScene(VectorCanvas& canvas, int frame)
{
    canvas.beginFrame(kWidth, kHeight);
    canvas.clearRect(0, 0, kWidth, kHeight);
    for (int i = 0; i < kFills; ++i) {
        if (i % 100 == 0)
            canvas.setFillColor(kColors[(i / 100 + frame) % 5]);
        const float x = float((i * 37) % (kWidth - 12)), y = float((i * 53) % (kHeight - 12));
        canvas.beginPath();
        canvas.moveTo(x, y);
        canvas.lineTo(x + 10, y + 1);
        canvas.lineTo(x + 9, y + 10);
        canvas.lineTo(x, y + 9);
        canvas.closePath();
        canvas.fill();
    }
    canvas.setLineWidth(2);
    for (int i = 0; i < kStrokes; ++i) {
        if (i % 50 == 0)
            canvas.setStrokeColor(kColors[(i / 50) % 4]);
        const float x = float((i * 71) % (kWidth - 40)), y = float((i * 29) % (kHeight - 20));
        canvas.beginPath();
        canvas.moveTo(x, y);
        canvas.lineTo(x + 15, y + 12);
        canvas.lineTo(x + 30, y);
        canvas.lineTo(x + 40, y + 18);
        canvas.stroke();
    }
}

// Frames drawn and flushed to GL, or recorded and dropped.
void runFrames(benchmark::State& state, bool flush)
{
    VectorCanvas* canvas = headless().canvas.get();
    if (!canvas) {
        state.SkipWithError("no headless GL");
        return;
    }
    // One frame first: the GL driver compiles its shader variants on first use.
    drawScene(*canvas, 0);
    canvas->endFrame(false);
    glFinish();
    resetDrawCallCounts();
    int frame = 0;
    for (auto _ : state) {
        if (flush)
            gl::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        drawScene(*canvas, frame++);
        if (flush) {
            canvas->endFrame(false);
            glFinish();
        } else {
            canvas->context().cancelFrame();
        }
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = benchmark::Counter(double(drawCallCount()), benchmark::Counter::kAvgIterations);
}

void BM_VectorCanvasFrame(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_VectorCanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorCanvasRecordOnly(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_VectorCanvasRecordOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
