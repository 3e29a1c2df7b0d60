// The entry-page loader parses the page again at every script end tag: what a page of a
// given size and number of scripts costs to load (no script engine; scripts do nothing).

#include "runtime/io/DomParser.h"
#include "runtime/io/DomParserHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct QuietHost : tolvan::DomParserHost {
    void loadScriptUrl(const std::string&, std::unique_ptr<tolvan::ScriptDownloadCallback> callback) override
    {
        callback->error("{}");
    }
    void runScriptFile(const std::string&) override {}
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

void BM_LoadPage(benchmark::State& state)
{
    const std::string page = makePage(int(state.range(0)), int(state.range(1)));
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

} // namespace

BENCHMARK(BM_LoadPage)->Args({1, 10})->Args({10, 10})->Args({10, 100})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
