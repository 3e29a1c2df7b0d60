// New 2D canvases' first draws: 200 offscreen canvases made on the shared offscreen context,
// each filling a rectangle and reading one pixel back (the read-back flushes the draw), then
// all let go. What a game that makes a canvas per label or sprite pays at start-up: the
// renderer each canvas makes on its first draw. Headless (EGL surfaceless on Mesa).

#include "bench/HeadlessScreen.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace tolvan {
namespace {

constexpr int kCanvases = 200;

void BM_NewCanvasesFirstDraw(benchmark::State& state)
{
    bench::HeadlessScreen display(256, 256);
    if (!display.valid()) {
        state.SkipWithError("no headless GL");
        return;
    }
    graphicsEnvironment() = {};
    graphicsEnvironment().screen = display.context();
    uint8_t pixel[4] = {};
    for (auto _ : state) {
        std::vector<CanvasContext2D*> canvases;
        for (int i = 0; i < kCanvases; ++i) {
            CanvasContext2D* canvas = CanvasContext2D::create(false);
            canvas->setCanvasWidth(32);
            canvas->setCanvasHeight(32);
            canvas->setFillStyle(0x3080c0ffu + uint32_t(i) * 0x100);
            canvas->fillRect(0, 0, 32, 32);
            canvas->getImageData(16, 16, 1, 1, pixel, sizeof pixel);
            benchmark::DoNotOptimize(pixel[0]);
            canvases.push_back(canvas);
        }
        for (CanvasContext2D* canvas : canvases)
            NativeObject::unref(canvas);
    }
    state.counters["canvases/s"] =
        benchmark::Counter(double(kCanvases) * double(state.iterations()), benchmark::Counter::kIsRate);
    releaseSharedOffscreenContext();
    graphicsEnvironment() = {};
}
BENCHMARK(BM_NewCanvasesFirstDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
