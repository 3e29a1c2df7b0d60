#pragma once
// A local stand-in server for one test: starts a program (usually a Python script of
// tools/), waits for the line "listening on <port>" on its standard output, and stops it
// when the fixture goes away. Servers bind to 127.0.0.1 and port 0.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tolvan::test {

class LocalServer {
public:
    // `command` is the program and its arguments; throws when it does not start.
    explicit LocalServer(const std::vector<std::string>& command);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;

    // The path of a file under the source tree (for server scripts and fixtures).
    static std::string sourcePath(const std::string& relative);

private:
    void stop();

    int pid_ = -1;
    int port_ = 0;
    int output_ = -1;
    // Reads the server's later output, so that a full pipe never blocks it.
    std::thread drain_;
    std::atomic<bool> stopping_ {false};
};

} // namespace tolvan::test
