// Downloads of small files from the local cache server through the runtime's HTTP client:
// 200 files per iteration, all in flight at once, reported as files per second.

#include "base/FileHelpers.h"
#include "platform/MainThread.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/Network.h"
#include "tools/testing/LocalServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace tolvan;

namespace {

constexpr int FileCount = 200;

class CountingListener : public IUrlRequestListener {
public:
    CountingListener(int& done, int& failed) : done_(done), failed_(failed) {}
    void onFinish(const HttpResult& result) override
    {
        ++done_;
        failed_ += result.outcome != HttpResult::Succeeded;
    }

private:
    int& done_;
    int& failed_;
};

void BM_DownloadSmallFiles(benchmark::State& state)
{
    char folder[] = "/tmp/tolvan-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("TOLVAN_HOME", folder, 1);
    FileTool::setWorkDirectory(std::string(folder) + "/games");
    test::LocalServer server({"python3", test::LocalServer::sourcePath("tools/testserver/cache_server.py")});
    Network network;
    network.init();
    int round = 0;
    for (auto _ : state) {
        int done = 0, failed = 0;
        ++round;
        for (int i = 0; i < FileCount; ++i) {
            auto request = std::make_unique<RequestInfo>();
            request->kind = RequestInfo::Download;
            request->url = server.url("/file/f" + std::to_string(i) + "?size=2048");
            request->targetPath = std::string(folder) + "/out/" + std::to_string(round) + "_" + std::to_string(i);
            network.addNetworkRequest(std::move(request), std::make_unique<CountingListener>(done, failed));
        }
        MainThread::runUntil([&] { return done == FileCount; }, std::chrono::seconds(60));
        if (failed || done != FileCount)
            state.SkipWithError("downloads failed");
    }
    state.counters["files_per_second"] = benchmark::Counter(double(state.iterations()) * FileCount, benchmark::Counter::kIsRate);
    network.stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_DownloadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
