#pragma once

// One running folder worker and its line pipes. Packets go out as single lines, in the order of the send calls;
// the worker's output is split into lines under a size limit and handed to one reader at a time. The real
// process is made by start(); runs and their tests speak to a WorkerProcess only through this interface.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "folders/native/JSON.h"
#include "folders/work/WorkerCommand.h"

namespace orvan {

class WorkerProcess {
public:
    class Failure : public Error {
    public:
        enum class Kind {
            unavailable,    // the worker could not be started
            closed,         // its output ended, or a write to its input failed
            invalidPacket,  // a line broke the limit, or was not a JSON object
        };
        explicit Failure(Kind kind);
        Kind kind;
        bool operator==(const Failure& other) const { return kind == other.kind; }
    };

    // The longest line (its newline included) under protocol 2, where result lines may be large, and under
    // every other protocol; every line but a result is held to the smaller one.
    static constexpr std::size_t kResultLineLimit = 16 * 1024 * 1024;
    static constexpr std::size_t kLineLimit = 2 * 1024 * 1024;
    static std::size_t limitFor(int protocol) { return protocol == 2 ? kResultLineLimit : kLineLimit; }

    virtual ~WorkerProcess() = default;

    // Writes one packet as one line; fails with `closed` when the worker has gone. Cancelling the sender while
    // the write is pending kills the worker.
    virtual Task<void> send(JSON packet) = 0;
    // The next line as a JSON object. Lines already received come before a failure.
    virtual Task<JSON> receive() = 0;
    virtual std::int32_t processIdentifier() const = 0;
    // Ends the worker by force (unless it has ended) and closes its input.
    virtual void kill() = 0;
    virtual void closeInput() = 0;
    // The exit status, or absent when the worker has not ended within `seconds`.
    virtual Task<std::optional<std::int32_t>> waitForExit(double seconds) = 0;

    // Starts the real worker process; throws Failure(unavailable) when it cannot be started. `clock` times
    // waitForExit.
    static std::shared_ptr<WorkerProcess> start(const WorkerCommand& command, int protocol, Clock& clock,
                                                std::vector<std::string> arguments = {});

    struct ProbeLimits {
        double terminateAfter = 5;  // seconds until a worker that still runs is asked to terminate
        double waitForExit = 6;     // seconds to wait for its end
    };
    // The pipe protocol the worker speaks ("--protocol-info"): 2 when it says so plainly, else 1. Runs on the
    // blocking executor; never fails.
    static Task<int> probe(WorkerCommand command, ProbeLimits limits);
    static Task<int> probe(WorkerCommand command) { return probe(std::move(command), ProbeLimits{}); }
};

// Splits a byte stream into lines under a limit. Bytes before `scanned` are known to hold no newline, so a
// long line that arrives in many pieces is searched once.
class LineFramer {
public:
    explicit LineFramer(std::size_t limit) : limit_(limit) {}

    enum class Outcome { ok, overLimit };
    // Appends bytes and hands each whole line (without its newline) to `line`; stops at the first line, or
    // unfinished rest, over the limit, and empties the buffer then.
    template <class F>
    Outcome feed(const std::uint8_t* bytes, std::size_t count, F&& line);

    std::size_t buffered() const noexcept { return buffer_.size(); }

private:
    std::size_t limit_;
    std::string buffer_;
    std::size_t scanned_ = 0;
};

// Reads a received line as the pipe protocol allows it: a JSON object, and over 2 MiB only when its "type" is
// "result". Throws WorkerProcess::Failure(invalidPacket) otherwise.
JSON readWorkerLine(std::string_view line);

template <class F>
LineFramer::Outcome LineFramer::feed(const std::uint8_t* bytes, std::size_t count, F&& line) {
    buffer_.append(reinterpret_cast<const char*>(bytes), count);
    std::size_t start = 0;
    for (;;) {
        const std::size_t from = std::max(start, scanned_);
        const void* found =
            from < buffer_.size() ? std::memchr(buffer_.data() + from, '\n', buffer_.size() - from) : nullptr;
        if (found == nullptr) break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        if (end - start + 1 > limit_) {
            buffer_.clear();
            scanned_ = 0;
            return Outcome::overLimit;
        }
        line(std::string(buffer_.data() + start, end - start));
        start = end + 1;
        scanned_ = 0;
    }
    buffer_.erase(0, start);
    scanned_ = buffer_.size();
    if (buffer_.size() > limit_) {
        buffer_.clear();
        scanned_ = 0;
        return Outcome::overLimit;
    }
    return Outcome::ok;
}

}  // namespace orvan
