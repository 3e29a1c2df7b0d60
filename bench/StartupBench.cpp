// Start-up of the headless runner, from process start: the time to the first frame after
// the game loaded and to the first frame that drew something, and the process's peak
// resident memory. One process per iteration.
//
//   bin/startup_bench            (needs bin/tolvan-headless built beside it)
//
// BM_StartupDemoPage: the demo page (demo/www, clearing its canvas through WebGL every frame)
// served on 127.0.0.1, in browser mode at 320x240.
// BM_StartupMiniGame: a mini-game entry with a plug-in that only logs: the runtime's own
// start-up without the page.

#include "tools/testing/LocalServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    bool ok = false;
    double wallMs = 0;
    double peakRssMb = 0;
    double firstFrameMs = -1;
    double firstDrawnMs = -1;
};

Outcome runHeadless(const std::vector<std::string>& arguments, const std::string& home)
{
    Outcome outcome;
    const std::string outputPath = home + "/bench-output.txt";
    std::vector<std::string> command = {TOLVAN_HEADLESS_BIN, "--bench"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : command)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    setenv("TOLVAN_HOME", home.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::ifstream output(outputPath);
    for (std::string line; std::getline(output, line);) {
        if (line.rfind("bench ", 0) != 0)
            continue;
        int frames = 0;
        double median = 0, p95 = 0, fps = 0;
        sscanf(line.c_str(), "bench frames %d median_cpu_ms %lf p95_cpu_ms %lf fps %lf first_frame_ms %lf first_drawn_ms %lf",
               &frames, &median, &p95, &fps, &outcome.firstFrameMs, &outcome.firstDrawnMs);
    }
    return outcome;
}

std::string makeHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvan-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void report(benchmark::State& state, const std::vector<Outcome>& outcomes, bool drawn)
{
    double peak = 0, first = 0, drawnMs = 0;
    int drawnCount = 0;
    for (const Outcome& outcome : outcomes) {
        peak = std::max(peak, outcome.peakRssMb);
        first += outcome.firstFrameMs;
        if (outcome.firstDrawnMs >= 0) {
            drawnMs += outcome.firstDrawnMs;
            ++drawnCount;
        }
    }
    const double count = double(outcomes.size());
    state.counters["peak_rss_MB"] = peak;
    state.counters["first_frame_ms"] = count > 0 ? first / count : -1;
    if (drawn)
        state.counters["first_drawn_ms"] = drawnCount > 0 ? drawnMs / drawnCount : -1;
}

void BM_StartupDemoPage(benchmark::State& state)
{
    const std::string home = makeHome();
    tolvan::test::LocalServer server({"python3", tolvan::test::LocalServer::sourcePath("demo/server.py")});
    std::vector<Outcome> outcomes;
    for (auto _ : state) {
        // Enough frames for the page's first drawing; the run ends at the first drawn frame's
        // figures either way.
        const Outcome outcome = runHeadless({"--size", "320x240", "--frames", "5", "--timeout", "20",
                                             server.url("/index.html")}, home);
        if (!outcome.ok) {
            state.SkipWithError("the demo page did not load and run in the headless runner");
            break;
        }
        state.SetIterationTime(outcome.wallMs / 1000.0);
        outcomes.push_back(outcome);
    }
    report(state, outcomes, true);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_StartupDemoPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupMiniGame(benchmark::State& state)
{
    const std::string home = makeHome();
    std::ofstream(home + "/plugin.js") << "console.log('bench plug-in');\n";
    const std::string zip = "cd " + home + " && python3 -c \"import zipfile; z = zipfile.ZipFile('plugin.zip', 'w');"
                            " z.write('plugin.js'); z.close()\"";
    if (system(zip.c_str()) != 0) {
        state.SkipWithError("cannot make the plug-in package");
        return;
    }
    std::vector<Outcome> outcomes;
    for (auto _ : state) {
        const Outcome outcome = runHeadless({"--mode", "minigame", "--size", "320x240", "--frames", "1", "--option",
                                             "pluginPath=" + home + "/plugin.zip", "http://127.0.0.1:9/game"}, home);
        if (!outcome.ok) {
            state.SkipWithError("the headless runner failed");
            break;
        }
        state.SetIterationTime(outcome.wallMs / 1000.0);
        outcomes.push_back(outcome);
    }
    report(state, outcomes, false);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_StartupMiniGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
