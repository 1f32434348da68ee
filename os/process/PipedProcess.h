#pragma once

// A child process spoken to through pipes: its standard input is a pipe we write, its standard output a pipe we
// read, its standard error the null device. The child gets exactly the environment it is given. Its output and
// its end are watched by one loop on the blocking executor (poll over the output pipe and a pidfd), which hands
// bytes and the exit status to the handlers on that thread. Signals go through the pidfd, so a process that has
// been reaped can never be confused with a later one of the same id.
//
// SIGPIPE is ignored for the whole process when the first child starts: writing to a child that has gone then
// fails with EPIPE instead of ending the app.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"

namespace orvan {

class ProcessLaunchError : public Error {
public:
    using Error::Error;
};

class PipedProcess {
public:
    struct Command {
        std::string executable;  // a path; not looked up on PATH
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;  // the whole environment of the child
        bool input = true;                               // false: standard input is the null device
    };

    struct Handlers {
        // Called with each chunk of output, then once with 0 bytes at the end of output.
        std::function<void(const std::uint8_t* bytes, std::size_t count)> output;
        // Called once when the child has ended, with its exit code, or the signal number that ended it.
        std::function<void(int status)> exit;
    };

    // Starts the child; throws ProcessLaunchError when it cannot (no such file, not executable, no pipes).
    static std::shared_ptr<PipedProcess> start(const Command& command, Handlers handlers);

    // Stops delivering output, asks a child that still runs to terminate (SIGTERM) and closes the pipes; the
    // watch loop still reaps the child when it ends.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    pid_t pid() const noexcept;
    // Whether the child has ended (its exit handler has run or is running).
    bool exited() const noexcept;

    // Writes all bytes to the child's input; blocks until they are in the pipe. False when the write fails (the
    // child has gone or the input is closed). Writes are not ordered among threads: call from one thread.
    bool write(const std::uint8_t* bytes, std::size_t count);
    // Closes the child's input (it reads end of file). Call from the thread that writes.
    void closeInput();
    // Sends a signal unless the child has ended.
    void signal(int number);

    struct State;
    explicit PipedProcess(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
