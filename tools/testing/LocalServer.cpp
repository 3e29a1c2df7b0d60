#include "tools/testing/LocalServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvan::test {

LocalServer::LocalServer(const std::vector<std::string>& command)
{
    int out[2];
    if (command.empty() || pipe(out) != 0)
        throw std::runtime_error("cannot start a local server");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const auto& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    pollfd watch {out[0], POLLIN, 0};
    while (port_ == 0) {
        if (poll(&watch, 1, 20000) <= 0 || read(out[0], &c, 1) != 1)
            break;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (sscanf(line.c_str(), "listening on %d", &port_) != 1)
            port_ = 0;
        line.clear();
    }
    // The server's later output goes nowhere; a full pipe must not block it.
    if (fork() == 0) {
        while (read(out[0], &c, 1) == 1) {
        }
        _exit(0);
    }
    close(out[0]);
    if (port_ == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the local server did not report its port: " + command.front());
    }
}

LocalServer::~LocalServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string LocalServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LocalServer::sourcePath(const std::string& relative) { return std::string(TOLVAN_SOURCE_DIR) + "/" + relative; }

} // namespace tolvan::test
