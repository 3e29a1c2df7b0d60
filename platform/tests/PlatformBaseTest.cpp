#include "platform/AppPaths.h"
#include "platform/ClosingGestureGuard.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/PlistValue.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadCpuClock.h"
#include "platform/UserDefaults.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

using namespace tolvan;
namespace fs = std::filesystem;

namespace {
// Taken as the test program's statics start: after exec and library loading.
const auto staticsStart = std::chrono::steady_clock::now();
} // namespace

TEST(SystemInfo, ProcessAgeCountsFromTheProcessStartInMilliseconds)
{
    const double age = SystemInfo::processAgeMs();
    const double sinceStatics =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - staticsStart).count();
    // The process started before its statics, up to one clock tick of rounding; ticks, seconds
    // or the time since boot would land far outside.
    EXPECT_GE(age, sinceStatics - 10.0);
    EXPECT_LT(age, sinceStatics + 60000.0);
}

// Another thread's work and the time this one waits for it are not this thread's: while a
// second thread spins through 30 ms of its own, the waiting thread's clock moves by what the
// wait itself cost, however long the machine's load makes it. The thread is started and ended
// outside the measured wait: making and joining a thread is work of the waiting thread's own,
// and a sanitizer's bookkeeping makes it many milliseconds of it.
TEST(ThreadCpuClock, CountsOnlyTheCallingThreadsWork)
{
    constexpr auto kWork = std::chrono::milliseconds(30);
    std::promise<void> started, go, done;
    ThreadCpuClock::duration theirs {};
    std::thread worker([&] {
        started.set_value();
        go.get_future().wait();
        const auto start = ThreadCpuClock::now();
        while (ThreadCpuClock::now() - start < kWork) {
        }
        theirs = ThreadCpuClock::now() - start;
        done.set_value();
    });
    started.get_future().wait();
    std::future<void> finished = done.get_future();
    const auto wallBefore = std::chrono::steady_clock::now();
    const auto mineBefore = ThreadCpuClock::now();
    go.set_value();
    finished.wait();
    const auto mine = ThreadCpuClock::now() - mineBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    worker.join();
    EXPECT_GE(theirs, kWork);
    EXPECT_GE(wall, kWork);
    EXPECT_LT(mine, kWork / 3);
    EXPECT_GE(mine.count(), 0);
}

TEST(AppPaths, FoldersLiveUnderTheHomeAndArePrivate)
{
    test::TempHome home;
    EXPECT_EQ(AppPaths::dataHome(), home.path());
    EXPECT_EQ(AppPaths::libraryDir(), home.file("Library"));
    EXPECT_EQ(AppPaths::documentsDir(), home.file("Documents"));
    EXPECT_EQ(fs::status(home.file("Library")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(PlistValue, RoundTripsThroughXml)
{
    test::TempHome home;
    PlistValue value;
    value["text"] = "héllo";
    value["number"] = int64_t(-5);
    value["real"] = 2.5;
    value["flag"] = true;
    value["list"] = PlistValue::Array {1, "two"};
    value["bytes"] = PlistValue::Data {0, 1, 255};
    ASSERT_TRUE(value.writeFile(home.file("v.plist")));
    auto read = PlistValue::readFile(home.file("v.plist"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, value);
    EXPECT_EQ(read->find("number")->toInteger(), -5);
    EXPECT_EQ(read->find("missing"), nullptr);
    EXPECT_FALSE(PlistValue::parse("not a plist <"));
    EXPECT_EQ(PlistValue("12").toInteger(), 12);
    EXPECT_TRUE(PlistValue("YES").toBool());
}

TEST(UserDefaults, SuitesPersistAcrossInstancesAndEscapeNames)
{
    test::TempHome home;
    {
        auto suite = UserDefaults::suite("../evil/name");
        suite->set("k", "v");
        suite->set("n", 3);
        EXPECT_EQ(fs::path(suite->path()).parent_path(), fs::path(home.file("Library/Preferences")));
    }
    auto again = UserDefaults::suite("../evil/name");
    EXPECT_EQ(again->string("k"), "v");
    EXPECT_EQ(again->integer("n"), 3);
    EXPECT_EQ(again->keys(), (std::vector<std::string> {"k", "n"}));
    again->remove("k");
    again->reload();
    EXPECT_FALSE(again->contains("k"));
    EXPECT_FALSE(fs::exists(home.file("Library/evil")));
}

TEST(MainThread, PostsRunOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> offMain {false};
    std::thread([&] {
        MainThread::post([&] {
            offMain = !MainThread::isCurrent();
            order.push_back(1);
        });
        MainThread::post([&] { order.push_back(2); });
    }).join();
    auto delayed = MainThread::postDelayed(std::chrono::milliseconds(20), [&] { order.push_back(3); });
    auto cancelled = MainThread::postDelayed(std::chrono::milliseconds(1), [&] { order.push_back(99); });
    cancelled.cancel();
    EXPECT_TRUE(MainThread::runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
    EXPECT_FALSE(offMain);
}

TEST(NotificationCenter, DeliversOnTheMainThreadUntilTheObserverGoes)
{
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::string> seen;
    auto observer = center.addObserver("kTest", [&](const Notification& n) {
        EXPECT_TRUE(MainThread::isCurrent());
        seen.push_back(n.userInfo.find("msg")->toString());
    });
    PlistValue info;
    info["msg"] = "main";
    center.post("kTest", info);
    EXPECT_EQ(seen.size(), 1u) << "a post on the main thread is delivered at once";
    std::thread([&] {
        PlistValue other;
        other["msg"] = "worker";
        center.post("kTest", other);
    }).join();
    EXPECT_TRUE(MainThread::runUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), "worker");
    center.post("kOther");

    // A moved observer stays registered when its old shell goes away.
    std::vector<NotificationCenter::Observer> kept;
    kept.push_back(std::move(observer));
    observer = {};
    center.post("kTest", info);
    EXPECT_EQ(seen.size(), 3u);
    kept.clear();
    center.post("kTest", info);
    EXPECT_EQ(seen.size(), 3u);
}

// An observer that a static holds is let go as the process exits, after the statics made later
// than it, the default center among them. Run again in a process of its own that ends there; the
// sanitizer builds report a center that is already gone.
TEST(NotificationCenter, AnObserverHeldByAStaticLetsGoAtExit)
{
    if (std::getenv("TOLVAN_EXIT_WITH_AN_OBSERVER")) {
        static NotificationCenter::Observer held;
        held = NotificationCenter::defaultCenter().addObserver("kTest", [](const Notification&) {});
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const test::ShellCommand exited = test::ShellCommand::run(
        "TOLVAN_EXIT_WITH_AN_OBSERVER=1 '" + self + "' --gtest_filter=NotificationCenter.AnObserverHeldByAStaticLetsGoAtExit 2>&1");
    EXPECT_EQ(exited.status, 0) << exited.out;
    EXPECT_EQ(exited.out.find("Sanitizer"), std::string::npos) << exited.out;
}

// Which press reaching the game belongs to the gesture that closed a screen at 1000 ms (or at
// the end of the server clock's range, across its wrap), with a double-click time of 400 ms.
TEST(ClosingGestureGuard, HoldsBackPressesWithinTheDoubleClickTimeOfTheClosingPress)
{
    struct Row {
        const char* what;
        uint32_t closedAt; // 0: no screen closed
        uint32_t press;
        bool heldBack;
    };
    const Row rows[] = {
        {"no screen closed", 0, 1080, false},
        {"80 ms after", 1000, 1080, true},
        {"150 ms after", 1000, 1150, true},
        {"just within", 1000, 1399, true},
        {"at the double-click time", 1000, 1400, false},
        {"long after", 1000, 5000, false},
        {"before the closing press", 1000, 900, false},
        {"a press without a time", 1000, 0, false},
        {"across the clock's wrap", 0xFFFFFFC0u, 0x40u, true},
        {"far across the wrap", 0xFFFFFFC0u, 0x1000u, false},
    };
    for (const Row& row : rows) {
        ClosingGestureGuard guard;
        if (row.closedAt)
            guard.layerClosedByPress(row.closedAt);
        EXPECT_EQ(guard.belongsToClosingGesture(row.press, 400), row.heldBack) << row.what;
    }
}
