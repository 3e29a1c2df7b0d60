// The entry-page loader: what a page of a given size and number of scripts costs to load
// (no script engine; scripts do nothing), a page whose first script is large, and a page
// that nests elements very deeply.

#include "runtime/dom/DomParser.h"
#include "runtime/dom/DomParserHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct QuietHost : tolvan::DomParserHost {
    void loadScriptUrl(const std::string&, std::unique_ptr<tolvan::ScriptDownloadCallback> callback) override
    {
        callback->failure();
    }
    void runScriptFile(const std::string&, const std::string&) override {}
    void runInlineText(const std::string&, const std::string&, int) override {}
    void onDocumentLoaded() override {}
};

std::string makePage(int scripts, int kilobytes)
{
    std::string filler;
    while (int(filler.size()) < kilobytes * 1024 / (scripts + 1))
        filler += "<div class=row><span>cell</span><a href='#'>link</a></div>\n";
    std::string page = "<!DOCTYPE html><html><head><title>t</title></head><body>\n";
    for (int i = 0; i < scripts; ++i)
        page += filler + "<script>var x" + std::to_string(i) + " = 1;</script>\n";
    return page + filler + "</body></html>";
}

// One inline script of `kilobytes` of code, then `scripts` small ones.
std::string makeLargeScriptPage(int kilobytes, int scripts)
{
    std::string code;
    while (int(code.size()) < kilobytes * 1024)
        code += "function f" + std::to_string(code.size()) + "(a, b) { return a < b ? a : b; }\n";
    std::string page = "<!DOCTYPE html><html><head><script>" + code + "</script></head><body>\n";
    for (int i = 0; i < scripts; ++i)
        page += "<div id=d" + std::to_string(i) + "></div><script>var x" + std::to_string(i) + " = 1;</script>\n";
    return page + "</body></html>";
}

// `depth` nested elements, about 6 bytes each, and a script at the bottom.
std::string makeDeepPage(int depth)
{
    std::string page = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < depth; ++i)
        page += "<div>\n";
    return page + "<script>var deep = 1;</script></body></html>";
}

void loadPage(benchmark::State& state, const std::string& page)
{
    for (auto _ : state) {
        auto* parser = new tolvan::DomParser(std::make_unique<QuietHost>());
        parser->run();
        parser->pageArrived("http://bench.test/index.html", page);
        benchmark::DoNotOptimize(parser->getElementsByTagName("span").size());
        parser->close();
        tolvan::NativeObject::unref(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_LoadPage(benchmark::State& state) { loadPage(state, makePage(int(state.range(0)), int(state.range(1)))); }
void BM_LoadLargeScriptPage(benchmark::State& state)
{
    loadPage(state, makeLargeScriptPage(int(state.range(0)), int(state.range(1))));
}
void BM_LoadDeepPage(benchmark::State& state) { loadPage(state, makeDeepPage(int(state.range(0)))); }

} // namespace

BENCHMARK(BM_LoadPage)->Args({1, 10})->Args({10, 10})->Args({10, 100})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeScriptPage)->Args({3072, 30})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadDeepPage)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
