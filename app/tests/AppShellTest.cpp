// The application shell: its build-time values, and the application itself as a process
// under Xvfb: its full-window game view, and a start with the network down.

#include "app/AppDelegate.h"
#include "app/GameConfiguration.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvan::test {
namespace {

TEST(GameConfigurationTest, EntryUrlFromTheHostSetting)
{
    EXPECT_EQ(GameConfiguration::gameUrlForHost("h5.example.test"),
              "https://h5.example.test/zumira_ps_native/index.html?agent_url=h5.example.test/agent/zumira_ps_ios/agent.json");
    setenv("TOLVAN_GAME_HOST", "games.example.test", 1);
    // An empty entry URL setting leaves the host's URL.
    setenv("TOLVAN_GAME_ENTRY_URL", "", 1);
    EXPECT_EQ(GameConfiguration::gameUrl(), GameConfiguration::gameUrlForHost("games.example.test"));
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:1/index.html", 1);
    EXPECT_EQ(GameConfiguration::gameUrl(), "http://127.0.0.1:1/index.html");
    unsetenv("TOLVAN_GAME_ENTRY_URL");
    unsetenv("TOLVAN_GAME_HOST");
}

TEST(GameConfigurationTest, NotchTableIsExact)
{
    EXPECT_EQ(AppDelegate::notchDevices().size(), 13u);
    const std::pair<const char*, bool> rows[] = {
        {"iPhone10,3", true}, {"iPhone13,4", true}, {"iphone10,3", false},
        {"iPhone10,3 ", false}, {"iPhone10,1", false}, {"x86_64", false},
    };
    for (const auto& [model, notch] : rows)
        EXPECT_EQ(AppDelegate::isNotchDevice(model), notch) << model;
}

TEST(GameConfigurationTest, LauncherLogShowsTheMethodOnly)
{
    const std::pair<const char*, const char*> rows[] = {
        {"{\"method\":\"goLogin\"}", "Tolvan Launcher method=goLogin"},
        {"{\"method\":\"goPurchase\",\"token\":\"s3cr3t\",\"order\":\"42\"}", "Tolvan Launcher method=goPurchase"},
        {"{\"token\":\"s3cr3t\"}", "Tolvan Launcher method=(no method)"},
        {"s3cr3t", "Tolvan Launcher method=(not a JSON object)"},
    };
    for (const auto& [message, line] : rows)
        EXPECT_EQ(AppDelegate::launcherLogLine(message), line);
}

// A child process whose standard error is read line by line.
class Child {
public:
    explicit Child(const std::vector<std::string>& command)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // A group of its own, so that whatever the child starts goes with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const auto& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            close(fd_);
    }

    // Reads until a line matches `pattern` or `seconds` pass; the matching line, or empty.
    std::string waitForLine(const std::regex& pattern, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            size_t newline;
            while ((newline = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                all_ += line + "\n";
                if (std::regex_search(line, pattern))
                    return line;
            }
            pollfd poller{fd_, POLLIN, 0};
            if (poll(&poller, 1, 100) > 0) {
                char chunk[4096];
                const ssize_t count = read(fd_, chunk, sizeof chunk);
                if (count <= 0)
                    return {};
                buffer_.append(chunk, size_t(count));
            }
        }
        return {};
    }

    // Sends SIGTERM and answers the exit status, or -1.
    int terminate()
    {
        if (pid_ <= 0)
            return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        waitForLine(std::regex("^$^"), 0.5);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& output() const { return all_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::string all_;
};

TEST(AppShellTest, ShowsItsFullWindowGameView)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TempHome home;
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:9/index.html", 1);
    Child app({TOLVAN_APP_BIN});
    const std::regex sized("^window (\\d+)x(\\d+), game view (\\d+)x(\\d+)$");
    std::smatch match;
    std::string line;
    // The first allocation may come before the view's; wait for one that is settled.
    for (int i = 0; i < 20; ++i) {
        line = app.waitForLine(sized, 20);
        ASSERT_FALSE(line.empty()) << app.output();
        ASSERT_TRUE(std::regex_match(line, match, sized));
        if (match[1] == match[3] && match[2] == match[4])
            break;
    }
    EXPECT_EQ(match[1], match[3]) << line;
    EXPECT_EQ(match[2], match[4]) << line;
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_FALSE(app.waitForLine(std::regex("TolvanRuntimeVersion"), 20).empty()) << app.output();
    EXPECT_EQ(app.terminate(), 0) << app.output();
    unsetenv("TOLVAN_GAME_ENTRY_URL");
}

TEST(AppShellTest, HandsOverOpenedUrlsAndMemoryWarnings)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TempHome home;
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:9/index.html", 1);
    Child app({TOLVAN_APP_BIN, "tolvangame://pay?result=1"});
    // The URL is handed over once the launch is done.
    ASSERT_FALSE(app.waitForLine(std::regex("TolvanRuntimeVersion"), 20).empty()) << app.output();
    EXPECT_FALSE(app.waitForLine(std::regex("^aggregation: openURL tolvangame://pay\\?result=1$"), 20).empty())
        << app.output();
#ifndef NDEBUG
    kill(app.pid(), SIGUSR1);
    EXPECT_FALSE(app.waitForLine(std::regex("_lowMemory = true;"), 10).empty()) << app.output();
#endif
    EXPECT_EQ(app.terminate(), 0) << app.output();
    unsetenv("TOLVAN_GAME_ENTRY_URL");
}

TEST(AppShellTest, StartsTheGameOnceWhenTheNetworkComesUp)
{
    if (system("unshare -n true 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespaces here";
    TempHome home;
    // A namespace with only a loopback and no route: not reachable. Then a default route
    // comes and goes and comes again: the game starts once.
    // Every step waits for what it needs rather than for a fixed time, so a loaded machine
    // only makes the test slower.
    const std::string log = home.file("app.log");
    const std::string script =
        "ip link set lo up; "
        "trap 'kill -KILL $app $x 2>/dev/null' EXIT; "
        "Xvfb -displayfd 3 -nolisten tcp 3> " + home.file("display") + " 2>/dev/null & x=$!; "
        "for i in $(seq 300); do [ -s " + home.file("display") + " ] && break; sleep 0.1; done; "
        "DISPLAY=:$(cat " + home.file("display") + ") TOLVAN_GAME_ENTRY_URL=http://127.0.0.1:9/index.html " +
        std::string(TOLVAN_APP_BIN) + " 2> " + log + " & app=$!; "
        "for i in $(seq 600); do grep -q '^window ' " + log + " && break; sleep 0.1; done; sleep 2; "
        "echo NETWORK-UP >&2; ip route add default dev lo; "
        "for i in $(seq 600); do grep -q TolvanRuntimeVersion " + log + " && break; sleep 0.1; done; "
        "ip route del default dev lo; sleep 1; ip route add default dev lo; sleep 3; "
        "kill -TERM $app; for i in $(seq 50); do kill -0 $app 2>/dev/null || break; sleep 0.1; done; "
        "cat " + log + " >&2";
    Child run({"unshare", "-n", "sh", "-c", script});
    run.waitForLine(std::regex("^$^"), 150);
    const std::string& out = run.output();
    const size_t up = out.find("NETWORK-UP");
    ASSERT_NE(up, std::string::npos) << out;
    EXPECT_EQ(out.find("TolvanRuntimeVersion"), out.rfind("TolvanRuntimeVersion")) << out;
    const size_t started = out.find("TolvanRuntimeVersion");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_GT(started, up) << out;
}

} // namespace
} // namespace tolvan::test
