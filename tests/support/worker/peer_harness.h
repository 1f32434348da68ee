#pragma once

// The test peer: starts the real orvan-worker and speaks the pipe protocol with it as the app does.

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "worker/canonical_json.h"

namespace orvan::testing {

class WorkerPeer {
public:
    using Value = worker::Value;

    // Starts the worker (or the given build of it) with the given arguments and extra environment entries
    // ("NAME=value").
    explicit WorkerPeer(std::vector<std::string> args = {}, std::vector<std::string> env = {},
                        std::string binary = ORVAN_WORKER_BINARY) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (const auto& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv{binary.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_worker_ = in[1];
        from_worker_ = out[0];
    }
    ~WorkerPeer() {
        close_input();
        if (from_worker_ >= 0) ::close(from_worker_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WorkerPeer(const WorkerPeer&) = delete;
    WorkerPeer& operator=(const WorkerPeer&) = delete;

    // Writes raw bytes; false when the worker is gone.
    bool send_raw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(to_worker_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool send(const Value& packet) { return send_raw(packet.dump() + "\n"); }
    void close_input() {
        if (to_worker_ >= 0) ::close(to_worker_);
        to_worker_ = -1;
    }

    // The next line the worker wrote, or nothing at the end of its output.
    std::optional<std::string> read_line() {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            char chunk[65536];
            ssize_t n = ::read(from_worker_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::optional<Value> read() {
        auto line = read_line();
        if (!line) return std::nullopt;
        return Value::parse(*line);
    }

    // Exit status, or 128 + the signal that ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill9() { ::kill(pid_, SIGKILL); }

    // Every packet until the end of output, then the exit status.
    std::pair<std::vector<Value>, int> finish() {
        std::vector<Value> packets;
        while (auto p = read()) packets.push_back(*p);
        return {packets, wait()};
    }

private:
    pid_t pid_ = -1;
    int to_worker_ = -1;
    int from_worker_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

}  // namespace orvan::testing
