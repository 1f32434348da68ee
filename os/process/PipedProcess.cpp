#include "os/process/PipedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "base/async/BlockingExecutor.h"
#include "os/process/SpawnSignals.h"

namespace orvan {

struct PipedProcess::State {
    pid_t pid = -1;
    int pidfd = -1;
    int output = -1;  // read end of the child's standard output; owned by the watch loop
    int wake = -1;    // eventfd: tells the watch loop that output is no longer wanted
    std::mutex inputMutex;
    int input = -1;  // write end of the child's standard input
    std::atomic<bool> ended{false};
    std::atomic<bool> detached{false};
    Handlers handlers;

    ~State() {
        for (int fd : {pidfd, output, wake, input})
            if (fd >= 0) ::close(fd);
    }

    // Runs on the blocking executor until the child has ended and its output is done (or no longer wanted).
    void watch() {
        bool outputOpen = true;
        std::array<std::uint8_t, 64 * 1024> buffer{};
        for (;;) {
            const bool wantOutput = outputOpen && !detached.load();
            if (!wantOutput && ended.load()) return;
            pollfd fds[3] = {{pidfd, POLLIN, 0}, {wantOutput ? output : -1, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[2].revents & POLLIN) {
                std::uint64_t ignored;
                (void)!::read(wake, &ignored, sizeof ignored);
            }
            if (wantOutput && fds[1].revents) {
                const ssize_t n = ::read(output, buffer.data(), buffer.size());
                if (n > 0) {
                    if (!detached.load() && handlers.output)
                        handlers.output(buffer.data(), static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    outputOpen = false;
                    if (!detached.load() && handlers.output) handlers.output(nullptr, 0);
                }
            }
            if (!ended.load() && (fds[0].revents & POLLIN)) {
                siginfo_t info{};
                if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0) {
                    ended.store(true);
                    const int status = info.si_status;  // the exit code, or the signal that ended it
                    if (!detached.load() && handlers.exit) handlers.exit(status);
                } else if (errno != EINTR) {
                    ended.store(true);
                    if (!detached.load() && handlers.exit) handlers.exit(-1);
                }
            }
        }
    }
};

namespace {

// The pidfd calls through syscall(): the C library of every supported system does not wrap them.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidfd, int number) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    int take(int i) {
        int fd = fds[i];
        fds[i] = -1;
        return fd;
    }
};

}  // namespace

std::shared_ptr<PipedProcess> PipedProcess::start(const Command& command, Handlers handlers) {
    ignoreBrokenPipes();
    if (::access(command.executable.c_str(), X_OK) != 0) throw ProcessLaunchError("the program cannot be run");

    Pipe in, out;
    if (::pipe2(in.fds, O_CLOEXEC) != 0 || ::pipe2(out.fds, O_CLOEXEC) != 0)
        throw ProcessLaunchError("no pipes for the child");

    std::vector<std::string> argvText;
    argvText.push_back(command.executable);
    argvText.insert(argvText.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argvText) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [key, value] : command.environment) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (command.input) {
        posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    startWithDefaultSignals(attributes);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, command.executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw ProcessLaunchError("the program could not be started");

    auto state = std::make_shared<State>();
    state->pid = pid;
    state->pidfd = openPidfd(pid);
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->pidfd < 0 || state->wake < 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        throw ProcessLaunchError("the child cannot be watched");
    }
    state->input = command.input ? in.take(1) : -1;
    state->output = out.take(0);
    state->handlers = std::move(handlers);
    blockingExecutor().post([state] { state->watch(); });
    return std::make_shared<PipedProcess>(state);
}

PipedProcess::PipedProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

PipedProcess::~PipedProcess() {
    state_->detached.store(true);
    signal(SIGTERM);
    closeInput();
    const std::uint64_t one = 1;
    (void)!::write(state_->wake, &one, sizeof one);
}

pid_t PipedProcess::pid() const noexcept { return state_->pid; }

bool PipedProcess::exited() const noexcept { return state_->ended.load(); }

bool PipedProcess::write(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(state_->inputMutex);
    while (count > 0) {
        if (state_->input < 0) return false;
        const ssize_t n = ::write(state_->input, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void PipedProcess::closeInput() {
    std::lock_guard lock(state_->inputMutex);
    if (state_->input >= 0) ::close(state_->input);
    state_->input = -1;
}

void PipedProcess::signal(int number) {
    if (state_->ended.load()) return;
    sendSignal(state_->pidfd, number);
}

}  // namespace orvan
