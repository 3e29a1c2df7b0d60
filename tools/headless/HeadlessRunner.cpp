#include "tools/headless/HeadlessRunner.h"

#include "base/RuntimeOptions.h"
#include "channel/launcher/ChannelBridgeHost.h"
#include "platform/GLPlatform.h"
#include "platform/MainThread.h"
#include "platform/SystemInfo.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/RuntimeFacade.h"
#include "runtime/graphics/gl/GLContext.h"
#include "tools/headless/HostScript.h"
#include "tools/headless/LogCapture.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

using Clock = std::chrono::steady_clock;

// The events the runtime sends to native handlers; a host that registers none only sees
// the "not found" warnings.
const char* const kRuntimeEvents[] = {"@onState", "@onError", "@onJSError", "@enableConsole",
                                      "@tolvanGameStarted", "@tolvanCustomGameStarted", "callNative",
                                      "RTGlobalCallback", "exitRuntime"};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

// What the runtime's events told so far, read by the frame loop.
struct LoadEvents {
    bool loadError = false;
    // Frames count from the "starting" event, not just the state: the event reaches its handler
    // through the frame queue, which a busy machine may leave to a later frame.
    bool startingSeen = false;
    // The mini-game asked to exit ("exitRuntime"): the run ends as when its frames ran.
    bool exited = false;
};

// The counted frames of a run.
struct FrameRun {
    std::vector<double> frameCpu;
    int counted = 0;
    double firstFrameMs = -1;
    double firstDrawnMs = -1;
    Clock::time_point countStart{};
    bool timedOut = false;
};

void printRuntimeEvents(RuntimeFacade& facade, const HeadlessOptions& options, LogCapture& output, LoadEvents& events)
{
    for (const char* name : kRuntimeEvents) {
        const std::string event = name;
        if (options.channel && event == "callNative")
            continue; // the channel bridge's
        facade.setExternalInterface(event, [&output, &events, event](const std::string& value) {
            output.printLine(event + " " + value);
            if (event == "@onState")
                events.startingSeen = true;
            if (event == "@onError" && value.find("\"error\":\"load\"") != std::string::npos)
                events.loadError = true;
            if (event == "exitRuntime")
                events.exited = true;
        });
    }
}

void applyOptions(RuntimeFacade& facade, const HeadlessOptions& options)
{
    facade.config().showFPS = options.fpsPanel;
    for (const auto& [key, value] : options.options)
        facade.setOption(key, value);
    // The facade sets "nativeGLBatch" from its config, over any option of that name.
    if (auto batch = options.options.find("nativeGLBatch"); batch != options.options.end())
        facade.config().enableGLBatch = RuntimeOptions::isTrueText(batch->second);
    if (options.miniGame && !options.options.count("runtime.mode"))
        facade.setOption("runtime.mode", "1");
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Steps frames until the asked number was counted, the load failed or the time ran out.
FrameRun runFrames(const HeadlessOptions& options, Clock::time_point processStart, const LoadEvents& events,
                   LogCapture& output, const std::function<void(int)>& counted)
{
    Player& player = Player::getInstance();
    const auto deadline = Clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    const auto framePeriod = std::chrono::microseconds(16667);
    constexpr auto kLoopLateness = std::chrono::milliseconds(2);
    FrameRun run;
    while (options.frames < 0 || run.counted < options.frames) {
        const auto frameStart = Clock::now();
        if (frameStart >= deadline) {
            run.timedOut = true;
            break;
        }
        MainThread::runPending();
        const double cpuBefore = threadCpuMs();
        DirectorCaller::sharedDirectorCaller().doCaller();
        const double cpuAfter = threadCpuMs();
        output.drain();
        if (events.loadError || events.exited)
            break;
        RuntimeContext* context = player.getContext();
        const auto countFrom = options.countFromRunning ? PlayerRunning : PlayerStarting;
        if (context && context->playerState() >= countFrom && events.startingSeen) {
            if (run.counted == 0) {
                run.countStart = frameStart;
                run.firstFrameMs = msSince(processStart);
            }
            ++run.counted;
            counted(run.counted);
            run.frameCpu.push_back(cpuAfter - cpuBefore);
            if (run.firstDrawnMs < 0 && context->playerState() >= PlayerRunning)
                run.firstDrawnMs = msSince(processStart);
        }
        // Between frames the main loop runs, as a window's does: sockets, timers and the work
        // that takes the frame's idle time. A benchmark runs its frames back to back: its frame
        // rate is what the runtime can do, not the display's pace. The loop's timers are of whole
        // milliseconds and wake late by up to two of them: it runs until that much before the
        // frame is due, and the rest is slept, so that frames keep the display's pace.
        if (!options.bench) {
            const auto next = frameStart + framePeriod;
            const auto loopUntil = next - kLoopLateness;
            if (Clock::now() < loopUntil)
                MainThread::runUntil([loopUntil] { return Clock::now() >= loopUntil; },
                                     std::chrono::floor<std::chrono::milliseconds>(loopUntil - Clock::now()));
            std::this_thread::sleep_until(next);
        }
    }
    return run;
}

// Writes the frame the game presented last, what a window would show, as a PNG at `path`.
bool writeScreenshot(const std::string& path)
{
    Player& player = Player::getInstance();
    RuntimeContext* context = player.getContext();
    GLContext* gl = context ? context->glContext() : nullptr;
    if (!gl || !gl->valid())
        return false;
    const GLContextScope::Entry inside(player.contextScope());
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    return gl->readDisplayedFrame(pixels, width, height) && writeRgbaPng(path, pixels, width, height);
}

void printBench(const FrameRun& run, LogCapture& output)
{
    const double seconds = run.counted > 0 ? std::chrono::duration<double>(Clock::now() - run.countStart).count() : 0;
    char line[256];
    snprintf(line, sizeof line,
             "bench frames %d median_cpu_ms %.3f p95_cpu_ms %.3f fps %.1f first_frame_ms %.1f first_drawn_ms %.1f",
             run.counted, percentile(run.frameCpu, 0.5), percentile(run.frameCpu, 0.95),
             seconds > 0 ? double(run.counted) / seconds : 0.0, run.firstFrameMs, run.firstDrawnMs);
    output.printLine(line);
}

// Prints what the run ends with (screenshot, bench figures, time-out) and answers the exit status.
int report(const HeadlessOptions& options, const LoadEvents& events, const FrameRun& run, LogCapture& output)
{
    const bool framesMissing = run.timedOut && options.frames >= 0;
    int result = HeadlessOk;
    if (events.loadError)
        result = HeadlessLoadError;
    else if (framesMissing)
        result = HeadlessTimeout;

    if (result == HeadlessOk && !options.screenshot.empty()) {
        const bool written = writeScreenshot(options.screenshot);
        output.printLine(written ? "screenshot " + options.screenshot : "error: screenshot not written");
        if (!written)
            result = HeadlessScreenshotFailed;
    }
    if (options.bench)
        printBench(run, output);
    if (framesMissing)
        output.printLine("error: timed out after " + std::to_string(run.counted) + " frames");
    return result;
}

} // namespace

bool writeRgbaPng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height)
{
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride writes the bottom-up GL rows top-down.
    const png_int_32 stride = -png_int_32(width * 4);
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), stride, nullptr);
    png_image_free(&image);
    return ok != 0;
}

int runHeadless(const HeadlessOptions& options)
{
    // Start-up figures count from the process's start, library loading included.
    const double age = SystemInfo::processAgeMs();
    const auto processStart =
        Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(std::max(age, 0.0)));
    LogCapture output;

    // EGL loads and starts Mesa's driver, the longest step before the first frame, on a
    // helper thread while this one starts the script engine: neither needs the other. GL
    // contexts are still made and used on this thread only.
    std::future<std::unique_ptr<GLPlatform>> headlessGL =
        std::async(std::launch::async, [] { return GLPlatform::createHeadless(); });
    RuntimeFacade::prepareScriptEngine();
    auto platform = headlessGL.get();
    if (!platform) {
        output.printLine("error: no headless GL (EGL surfaceless) available");
        return HeadlessNoGL;
    }
    GLPlatform::install(std::move(platform));
    DirectorCaller::sharedDirectorCaller().setManualStepping(true);

    LoadEvents events;
    int result = HeadlessOk;
    {
        RuntimeFacade facade;
        // Scripts and bench pages see the view at device pixel ratio 1.
        Player::getInstance().setHeadlessViewSize(options.width, options.height, 1);
        facade.initWithViewController(nullptr, {0, 0, double(options.width), double(options.height)});
        printRuntimeEvents(facade, options, output, events);
        applyOptions(facade, options);
        // The channel bridge takes over "callNative" as in the app; its settings (app id, key,
        // channel API) come from the build settings and the TOLVAN_* environment.
        std::unique_ptr<ChannelBridgeHost> channel;
        if (options.channel) {
            channel = std::make_unique<ChannelBridgeHost>(facade, nullptr);
            channel->registerCallNative();
        }
        HostScript host;
        if (!options.hostScript.empty()) {
            std::string error;
            if (!host.load(options.hostScript, error)) {
                output.printLine("error: " + error);
                facade.destroy();
                GLPlatform::uninstall();
                return HeadlessUsage;
            }
            host.registerHandlers(facade, output);
        }
        facade.startGame(options.entry);

        const FrameRun run = runFrames(options, processStart, events, output,
                                       [&](int counted) { host.frame(facade, counted); });
        result = report(options, events, run, output);
        channel.reset();
        facade.destroy();
    }
    GLPlatform::uninstall();
    return result;
}

} // namespace tolvan
