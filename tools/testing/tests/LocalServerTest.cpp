// A stand-in server must not outlive its test: a test that a sanitizer halts runs no
// destructor, and a server left running keeps the test's output open, so that ctest waits on
// it until its time-out instead of reporting the failure.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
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
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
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
