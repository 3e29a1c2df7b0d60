// What recording costs: a run of state calls through the GL call layer, which records each
// into the current state cache, against the same raw GL calls. Headless (EGL surfaceless).

#include "platform/GLPlatform.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

namespace tolvan {
namespace {

struct Headless {
    Headless()
    {
        GLPlatform::install(GLPlatform::createHeadless());
        if (GLPlatform::current())
            screen = std::make_unique<GLContext>();
    }
    ~Headless()
    {
        screen.reset();
        GLPlatform::uninstall();
    }
    std::unique_ptr<GLContext> screen;
};

Headless& headless()
{
    static Headless instance;
    return instance;
}

void BM_RecordedStateCalls(benchmark::State& state)
{
    if (!headless().screen) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        gl::enable(GL_BLEND);
        gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl::activeTexture(GL_TEXTURE1);
        gl::bindBuffer(GL_ARRAY_BUFFER, 0);
        gl::viewport(0, 0, 64, 64);
        gl::disable(GL_BLEND);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_RecordedStateCalls);

void BM_RawStateCalls(benchmark::State& state)
{
    if (!headless().screen) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE1);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glViewport(0, 0, 64, 64);
        glDisable(GL_BLEND);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_RawStateCalls);

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
