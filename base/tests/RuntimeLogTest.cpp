/*
 * Checks what the runtime log writes to stderr and to its file, then a frame counter and a clock.
 * Threshold and log file are set through free functions and outlive a test, so the fixture puts
 * them back around each one. Lines on stderr carry the thread's number, lines in the file a
 * timestamp instead. The frame counter is fed made-up times, while the clock is read for real.
 */
#include "base/FileHelpers.h"
#include "base/FpsCounter.h"
#include "base/Performance.h"
#include "base/RuntimeLog.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace tolvan;

namespace {

// A file that cannot be opened reads as empty text, so a missing log fails the match on its
// content.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class RuntimeLogTest : public ::testing::Test {
protected:
    void SetUp() override { setLogLevel(int(LogLevel::Warning)); }
    // Runs before the home member is destroyed, so logging to a file under it has ended by then.
    void TearDown() override
    {
        disableLogFile();
        setLogLevel(int(LogLevel::Warning));
    }
    test::TempHome home;
};

} // namespace

TEST_F(RuntimeLogTest, ThresholdAndSystemLogLines)
{
    // A thread's first log call also writes a thread_attached line, as the worker test shows.
    // Asking for the number before the capture keeps that line out of the exact text compared
    // below.
    currentThreadNumber();
    ::testing::internal::CaptureStderr();
    runtimeLog(LogLevel::Debug, "dropped %d", 1);
    runtimeLog(LogLevel::Info, "dropped %d", 2);
    runtimeLog(LogLevel::Warning, "kept %d", 3);
    runtimeLog(LogLevel::Error, "kept %s", "four");
    // At 4 even Error is dropped, yet Always and the script's line still come out: script lines
    // are not held to this threshold.
    setLogLevel(4);
    runtimeLog(LogLevel::Error, "dropped above threshold");
    runtimeLog(LogLevel::Always, "always");
    jsConsoleLog(2, "script says");
    std::string out = ::testing::internal::GetCapturedStderr();
    int me = currentThreadNumber();
    std::string prefix = ":" + std::to_string(me) + ":";
    EXPECT_EQ(out, prefix + "WARNING:kept 3\n" + prefix + "ERROR:kept four\n" + prefix + "ALWAYS:always\n" + prefix
                  + "JS:WARNING:script says\n");
}

TEST_F(RuntimeLogTest, NewThreadAnnouncesItselfWithTheNextNumber)
{
    int mine = currentThreadNumber();
    ::testing::internal::CaptureStderr();
    // The thread_destroyed line is written as the thread ends, so the capture is read only after
    // join().
    std::thread([] { runtimeLog(LogLevel::Error, "from worker"); }).join();
    std::string out = ::testing::internal::GetCapturedStderr();
    std::smatch match;
    // The \1 back-references require the same thread number on all three lines.
    ASSERT_TRUE(std::regex_search(out, match, std::regex(":(\\d+):TolvanNative:thread_attached\n:\\1:ERROR:from worker\n:\\1:TolvanNative:thread_destroyed\n")))
        << out;
    EXPECT_GT(std::stoi(match[1]), mine);
}

TEST_F(RuntimeLogTest, LogFileChoiceAndLineFormat)
{
    std::string work = home.path() + "/games/";
    ASSERT_TRUE(makeDirectories(work));

    // Only the exact text "true" turns the file on outside debug mode.
    setupLogFile(work, false, "TRUE");
    runtimeLog(LogLevel::Error, "nowhere");
    EXPECT_FALSE(std::filesystem::exists(work + "log"));

    ASSERT_TRUE(makeDirectories(work + "log"));
    setupLogFile(work, false, "true");
    EXPECT_EQ(logFilePath(), work + "log/log.txt");
    ::testing::internal::CaptureStderr();
    runtimeLog(LogLevel::Error, "to file %d", 5);
    // The text's own newline is kept and the log adds another, hence the \n\n that ends the
    // pattern.
    jsConsoleLog(0, "js line\n");
    ::testing::internal::GetCapturedStderr();
    std::string content = readAll(work + "log/log.txt");
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]ERROR:to file 5\n)"
                                                      R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]JS:DEBUG:js line\n\n)")))
        << content;
    EXPECT_EQ(std::filesystem::status(work + "log/log.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    disableLogFile();
    std::filesystem::remove_all(work + "log");
    // With debug on, the empty choice still opens a file, named by the time, and the folder just
    // removed is made again.
    setupLogFile(work, true, "");
    EXPECT_TRUE(std::regex_match(logFilePath(), std::regex(".*/games/log/\\d{8}_\\d\\d-\\d\\d-\\d\\d-log\\.txt")))
        << logFilePath();
    EXPECT_TRUE(std::filesystem::is_directory(work + "log"));
}

TEST(FpsCounter, ReportsOncePerSecondWhenTheRoundedRateChanges)
{
    FpsCounter counter;
    timeval now {1000, 0};
    // The first tick has no earlier time to measure from, so it reports nothing.
    EXPECT_FALSE(counter.tickAt(now));
    int changes = 0;
    // 59 frames of 16667 us make 983353 us, still under a second; the 60th reaches 1000020 us and
    // gives 59.999, rounded to 60. The next two seconds round to 60 as well, so only one change is
    // counted in 180 frames.
    for (int frame = 1; frame <= 180; ++frame) {
        now.tv_usec += 16667;
        if (now.tv_usec >= 1000000) {
            now.tv_usec -= 1000000;
            ++now.tv_sec;
        }
        changes += counter.tickAt(now);
        if (frame < 60) {
            EXPECT_EQ(counter.roundedFps(), 0) << frame;
        }
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(counter.roundedFps(), 60);
    EXPECT_NEAR(counter.lastInterval(), 0.016667, 1e-6);
    // A reset leaves the last rounded rate readable.
    counter.reset();
    EXPECT_EQ(counter.roundedFps(), 60);
}

TEST(Performance, ZeroBeforeStartThenMonotonic)
{
    Performance clock;
    EXPECT_EQ(clock.now(), 0);
    clock.start();
    double first = clock.now();
    double second = clock.now();
    // Two readings may fall on the same instant, so equal values pass.
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
    clock.clear();
    EXPECT_EQ(clock.now(), 0);
}
