/*
 * Spawns the server with its standard output on a pipe and blocks until the port line arrives.
 * From then on a second thread empties the pipe, while the constructing thread keeps the process
 * id and the port. Stopping ends the process first, then the thread, and closes the pipe last.
 */
#include "tools/testing/LocalServer.h"

#include "tools/testing/ChildCommand.h"
#include "tools/testing/Uninterrupted.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvan::test {

LocalServer::LocalServer(const std::vector<std::string>& command)
{
    // Spawned, not forked: the test process has threads (the script engine's, the sanitizers'),
    // and a forked copy of a threaded process may not run our code safely before its exec.
    int out[2];
    if (command.empty() || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start a local server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output loses close-on-exec, so the child keeps that copy alone of
    // the pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::vector<std::string> started = endingWithTheTest(command);
    std::vector<char*> argv;
    for (const auto& part : started)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early shows up as end of file instead
    // of a wait to the deadline.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + command.front() + ": " + strerror(spawned));
    }
    output_ = out[0];

    std::string line;
    char c;
    pollfd watch {output_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port_ == 0) {
        // Reading single bytes stops right after the port line and leaves later output to the
        // drain thread.
        if (uninterrupted([&] { return poll(&watch, 1, millisecondsUntil(deadline)); }) <= 0
            || uninterrupted([&] { return read(output_, &c, 1); }) != 1)
            break;
        if (c != '\n') {
            line += c;
            continue;
        }
        // "listening on 8080" sets 8080; a line that does not match leaves 0 and the loop reads
        // on.
        if (sscanf(line.c_str(), "listening on %d", &port_) != 1)
            port_ = 0;
        line.clear();
    }
    if (port_ == 0) {
        // A constructor that throws gets no destructor call, so the child and pipe are released
        // here.
        stop();
        throw std::runtime_error("the local server did not report its port: " + command.front());
    }
    drain_ = std::thread([this] {
        pollfd watch {output_, POLLIN, 0};
        char chunk[4096];
        // The 100 ms poll bounds how long a silent server can delay noticing stopping_.
        while (!stopping_) {
            if (poll(&watch, 1, 100) > 0 && uninterrupted([&] { return read(output_, chunk, sizeof chunk); }) <= 0)
                break;
        }
    });
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop()
{
    if (pid_ > 0) {
        // A server that never reported a port is killed outright, since the wait below has no time
        // limit.
        kill(pid_, port_ ? SIGTERM : SIGKILL);
        uninterrupted([&] { return waitpid(pid_, nullptr, 0); });
        pid_ = -1;
    }
    stopping_ = true;
    // Joined before the close, so the thread never polls a descriptor number that may have been
    // reused.
    if (drain_.joinable())
        drain_.join();
    if (output_ >= 0)
        close(output_);
    output_ = -1;
}

std::string LocalServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LocalServer::sourcePath(const std::string& relative) { return std::string(TOLVAN_SOURCE_DIR) + "/" + relative; }

} // namespace tolvan::test
