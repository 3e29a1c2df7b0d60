// A stand-in server must not outlive its test: a test that a sanitizer halts runs no
// destructor, and a server left running keeps the test's output open, so that ctest waits on
// it until its time-out instead of reporting the failure.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/Uninterrupted.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tolvan::test {
namespace {

bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINTR) {
        // The connection goes on without the call: its outcome comes as the socket turns writable.
        pollfd watch {fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = uninterrupted([&] { return poll(&watch, 1, 10000); }) == 1
            && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return connected;
}

// The processes whose parent this process is, whether running or ended and not yet waited for.
int childProcesses()
{
    int children = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            ++children;
    }
    return children;
}

// The script engine stops threads with SIGUSR1, and its handler does not ask for waits to be
// restarted: a server started, a command run and a server stopped while such signals keep
// reaching the waiting thread go as they would without them.
TEST(LocalServerTest, SignalsDoNotCutTheHelpersWaitsShort)
{
    struct sigaction noOp {}, previous {};
    noOp.sa_handler = [](int) {};
    sigemptyset(&noOp.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &noOp, &previous), 0);
    const pthread_t waiting = pthread_self();
    std::atomic<bool> done = false;
    std::thread signals([&] {
        while (!done) {
            pthread_kill(waiting, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string failure;
    bool accepted = false;
    try {
        LocalServer server({"python3", LocalServer::sourcePath("tools/testing/echo_server.py")});
        accepted = accepts(server.port());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const int childrenLeft = childProcesses();
    const ShellCommand command = ShellCommand::run("sleep 0.3; echo done");
    done = true;
    signals.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(accepted);
    // The stopped server was waited for: no child is left behind.
    EXPECT_EQ(childrenLeft, 0);
    EXPECT_EQ(command.status, 0);
    EXPECT_EQ(command.out, "done\n");
}

TEST(LocalServerTest, TheServerEndsWithAHaltedTest)
{
    // Run again in a process of its own, this test starts a server, prints its port and ends
    // the way a halted test does, without unwinding (66 is ThreadSanitizer's exit code).
    if (std::getenv("TOLVAN_HALT_WITH_A_SERVER")) {
        LocalServer server({"python3", LocalServer::sourcePath("tools/testing/echo_server.py")});
        std::printf("\nport %d\n", server.port());
        std::fflush(stdout);
        std::_Exit(66);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const ShellCommand halted = ShellCommand::run("TOLVAN_HALT_WITH_A_SERVER=1 '" + self
                                                  + "' --gtest_filter=LocalServerTest.TheServerEndsWithAHaltedTest");
    EXPECT_EQ(halted.status, 66);
    int port = 0;
    std::istringstream lines(halted.out);
    for (std::string line; std::getline(lines, line);)
        std::sscanf(line.c_str(), "port %d", &port);
    ASSERT_GT(port, 0) << halted.out;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (accepts(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(accepts(port)) << "the server still answers on port " << port;
}

} // namespace
} // namespace tolvan::test
