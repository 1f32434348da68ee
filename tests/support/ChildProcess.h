#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

// A helper program a test starts (a private X server, a private message bus): its standard output is read
// line by line, its standard error is dropped, and it is ended (SIGTERM) and reaped when this goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of its output, without the line break; nullopt when none comes within `seconds` or the
    // output ends.
    std::optional<std::string> readLine(int seconds = 20);

    // Waits for it to end and returns the signal that ended it, or 0 when it exited by itself.
    int waitForSignal();

    // Whether a program of that name is on the PATH.
    static bool onPath(const std::string& program);

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

}  // namespace orvan::testing
