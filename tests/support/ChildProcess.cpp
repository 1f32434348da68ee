/*
 * Starts a program with its standard output on a pipe and keeps the read end and the process id
 * for the object's lifetime. readLine() draws on that pipe; waitForSignal() reaps the child and
 * gives up its id, so the destructor ends only a child that was not waited for. After a failed
 * start both fields stay at -1, and the calls return nullopt or 0.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace orvan::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int fds[2];
    if (arguments.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so the child keeps descriptor 1 while both pipe ends
    // close at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Standard error is the test's own, so a child's crash report or sanitizer finding shows with the failure.
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(fds[0]);
        return;
    }
    output_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

std::optional<std::string> ChildProcess::readLine(int seconds) {
    if (output_ < 0) return std::nullopt;
    std::string line;
    pollfd waiting{output_, POLLIN, 0};
    while (::poll(&waiting, 1, seconds * 1000) > 0) {
        char c;
        // One byte at a time, so nothing after the line break is taken from the next call.
        if (::read(output_, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

int ChildProcess::waitForSignal() {
    if (pid_ <= 0) return 0;
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    // Once reaped, the id may belong to another process, so the destructor must not signal it.
    pid_ = -1;
    return ended > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool ChildProcess::onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace orvan::testing
