/*
 * Runs a folder worker as a child process and exchanges JSON lines with it. Outgoing packets
 * become text lines that a serial queue writes to the child; incoming bytes pass through the
 * framer into a queue of ready lines, from which the reader takes and parses one at a time. Output
 * end, an oversized line and process exit are recorded under one mutex, and the coroutines waiting
 * for them are resumed after it is released. A separate blocking probe starts a short-lived child
 * to learn which protocol it speaks.
 */
#include "folders/work/WorkerProcess.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "base/async/Cancellation.h"
#include "base/async/Continuation.h"
#include "base/async/Offload.h"
#include "base/async/SerialQueue.h"
#include "base/async/WhenAll.h"
#include "os/process/PipedProcess.h"

namespace orvan {

namespace {

const char* describe(WorkerProcess::Failure::Kind kind) {
    switch (kind) {
        case WorkerProcess::Failure::Kind::unavailable: return "the folder worker could not be started";
        case WorkerProcess::Failure::Kind::closed: return "the folder worker closed its pipe";
        case WorkerProcess::Failure::Kind::invalidPacket: return "the folder worker sent an invalid line";
    }
    return "folder worker failure";
}

using Failure = WorkerProcess::Failure;

// Private to this file, so waitExit turns only its own deadline into an absent status; other
// exceptions pass through to the caller.
class ExitWaitTimedOut : public Error {};

// The real worker: a child process with its pipes.
class ChildWorker final : public WorkerProcess, public std::enable_shared_from_this<ChildWorker> {
public:
    // The protocol fixes the framer's limit for the worker's whole life: 16 MiB for 2, otherwise 2
    // MiB. The clock is kept by reference and must outlive the worker.
    ChildWorker(int protocol, Clock& clock) : clock_(clock), framer_(limitFor(protocol)) {}

    ~ChildWorker() override {
        // A worker that still runs is asked to terminate, so that a write still pending on the queue fails and
        // the queue can end.
        if (process_) process_->signal(SIGTERM);
    }

    // Must be called on an object already owned by a shared_ptr: in the constructor
    // weak_from_this() would still be empty, and the handlers would drop all output and the exit.
    void launch(const WorkerCommand& command, std::vector<std::string> extra) {
        PipedProcess::Command child;
        child.executable = command.executable.string();
        child.arguments = command.arguments;
        child.arguments.insert(child.arguments.end(), extra.begin(), extra.end());
        child.environment = command.environment;
        std::weak_ptr<ChildWorker> weak = weak_from_this();
        PipedProcess::Handlers handlers;
        // The worker owns the process and the process holds the handlers; a strong reference here
        // would close a cycle and the destructor would never run.
        handlers.output = [weak](const std::uint8_t* bytes, std::size_t count) {
            if (auto self = weak.lock()) self->onOutput(bytes, count);
        };
        handlers.exit = [weak](int status) {
            if (auto self = weak.lock()) self->onExit(status);
        };
        try {
            process_ = PipedProcess::start(child, std::move(handlers));
        } catch (const ProcessLaunchError&) {
            throw Failure(Failure::Kind::unavailable);
        }
    }

    // Not a coroutine itself, so this body runs during the call. The write gets its own references
    // to process and queue and does not keep the worker object alive.
    Task<void> send(JSON packet) override {
        // Written here, at the call: a packet that cannot be written as text fails before anything is queued.
        std::string text = packet.text(false);
        text.push_back('\n');
        std::weak_ptr<ChildWorker> weak = weak_from_this();
        return onCancel(
            [weak] {
                if (auto self = weak.lock()) self->kill();
            },
            write(process_, writes_, std::move(text)));
    }

    Task<JSON> receive() override { return receiveLine(shared_from_this()); }

    std::int32_t processIdentifier() const override { return static_cast<std::int32_t>(process_->pid()); }

    void kill() override {
        bool running;
        {
            std::lock_guard lock(mutex_);
            running = !exited_;
        }
        if (running) process_->signal(SIGKILL);
        closeInput();
    }

    void closeInput() override {
        // On the write queue, after the writes before it (a killed worker lets a pending write fail at once).
        std::shared_ptr<PipedProcess> process = process_;
        // Captures the process and not the worker, so the input is still closed if the worker
        // object goes first.
        writes_->post([process] { process->closeInput(); });
    }

    Task<std::optional<std::int32_t>> waitForExit(double seconds) override {
        return waitExit(shared_from_this(), seconds);
    }

private:
    // The caller is suspended until the queue has done the write. A write that reports false
    // becomes `closed`.
    static Task<void> write(std::shared_ptr<PipedProcess> process, std::shared_ptr<SerialQueue> queue,
                            std::string text) {
        const bool written = co_await withContinuation<bool>([&](Continuation<bool> done) {
            queue->post([process, text = std::move(text), done] {
                done.resume(process->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            });
        });
        if (!written) throw Failure(Failure::Kind::closed);
    }

    // Holding `self` keeps the worker alive while a reader waits. Ready lines are taken before the
    // failure is looked at: with two lines queued and the output ended, two calls return lines and
    // every later one throws `closed`, as the failure is never cleared.
    static Task<JSON> receiveLine(std::shared_ptr<ChildWorker> self) {
        for (;;) {
            std::optional<std::string> line;
            std::optional<Failure> failure;
            {
                std::lock_guard lock(self->mutex_);
                if (!self->ready_.empty()) {
                    line = std::move(self->ready_.front());
                    self->ready_.pop_front();
                } else if (self->failure_) {
                    failure = self->failure_;
                }
            }
            // Parsed outside the lock. The line is already off the queue, so if it is malformed
            // this call throws, yet the next call goes on with the line after it.
            if (line) co_return readWorkerLine(*line);
            if (failure) throw *failure;
            co_await checkCancelled();
            // Woken when a line or a failure arrives; the line itself stays in `ready_` until taken above, so a
            // reader cancelled while it waits loses nothing.
            co_await withContinuation<void>([&](Continuation<void> wake) {
                std::lock_guard lock(self->mutex_);
                // Looked at again under the lock: output that came since the check above found no
                // waiter to wake, and parking now would miss it.
                if (!self->ready_.empty() || self->failure_) {
                    wake.resume();
                } else {
                    // There is a single slot, so a second simultaneous reader would displace the
                    // first.
                    self->waiting_.emplace(std::move(wake));
                }
            });
        }
    }

    static Task<void> exitSignal(std::shared_ptr<ChildWorker> self) {
        co_await withContinuation<void>([&](Continuation<void> wake) {
            std::lock_guard lock(self->mutex_);
            if (self->exited_) {
                wake.resume();
            } else {
                // Unlike reading, waiting for the exit is open to several callers; the counter
                // gives each its own key.
                self->exitWaiters_.emplace(++self->nextWaiter_, std::move(wake));
            }
        });
    }

    static Task<std::optional<std::int32_t>> waitExit(std::shared_ptr<ChildWorker> self, double seconds) {
        {
            std::lock_guard lock(self->mutex_);
            if (self->exited_) co_return self->status_;
        }
        try {
            // A negative time counts as 0. When this returns normally exitSignal has finished, so
            // `status_` is set.
            co_await withDeadline(self->clock_, std::max(0.0, seconds), ExitWaitTimedOut(), exitSignal(self));
        } catch (const ExitWaitTimedOut&) {
            co_return std::nullopt;
        }
        std::lock_guard lock(self->mutex_);
        co_return self->status_;
    }

    // A count of 0 marks the end of output. After the first failure further bytes are ignored, but
    // lines framed before it stay in `ready_` and are still delivered.
    void onOutput(const std::uint8_t* bytes, std::size_t count) {
        std::optional<Continuation<void>> wake;
        {
            std::lock_guard lock(mutex_);
            if (failure_) return;
            if (count == 0) {
                failure_ = Failure(Failure::Kind::closed);
            } else {
                const auto outcome =
                    framer_.feed(bytes, count, [this](std::string line) { ready_.push_back(std::move(line)); });
                // The newline counts: under the 2 MiB limit a line of exactly 2 MiB with its
                // newline passes, and one byte more fails.
                if (outcome == LineFramer::Outcome::overLimit) failure_ = Failure(Failure::Kind::invalidPacket);
            }
            // A piece without a newline completes no line, so the reader is left asleep.
            if (waiting_ && (!ready_.empty() || failure_)) {
                wake = std::move(waiting_);
                // A moved-from optional still counts as engaged; without the reset the next output
                // would resume a spent continuation.
                waiting_.reset();
            }
        }
        if (wake) wake->resume();
    }

    // Does not set `failure_`: output may still arrive after the exit, and the reader fails only
    // once the output itself ends.
    void onExit(int status) {
        std::map<std::uint64_t, Continuation<void>> waiters;
        {
            std::lock_guard lock(mutex_);
            exited_ = true;
            status_ = status;
            waiters.swap(exitWaiters_);
        }
        // Resumed without the lock, because waitExit takes `mutex_` again to read the status.
        for (auto& [id, waiter] : waiters) waiter.resume();
    }

    Clock& clock_;
    std::shared_ptr<SerialQueue> writes_ = std::make_shared<SerialQueue>();
    // Null until launch() succeeds, which is why the destructor tests it.
    std::shared_ptr<PipedProcess> process_;

    // Guards the members below it, which the process's handlers and the coroutines share.
    std::mutex mutex_;
    LineFramer framer_;
    std::optional<Continuation<void>> waiting_;
    std::deque<std::string> ready_;
    std::optional<Failure> failure_;
    bool exited_ = false;
    // Means something only once `exited_` is true.
    std::int32_t status_ = 0;
    std::map<std::uint64_t, Continuation<void>> exitWaiters_;
    std::uint64_t nextWaiter_ = 0;
};

// What the probe's handlers share with it; they may still run after the probe has returned.
struct ProbeState {
    std::mutex mutex;
    std::condition_variable changed;
    std::string output;
    // Kept apart from `status`, as the end of output and the exit are reported by separate
    // handlers.
    bool outputEnded = false;
    std::optional<int> status;
};

// Runs "--protocol-info" and reads its reply (blocking; on the blocking executor).
int probeBlocking(const WorkerCommand& command, WorkerProcess::ProbeLimits limits) {
    auto state = std::make_shared<ProbeState>();
    PipedProcess::Command child;
    child.executable = command.executable.string();
    child.arguments = command.arguments;
    child.arguments.push_back("--protocol-info");
    child.environment = command.environment;
    child.input = false;
    PipedProcess::Handlers handlers;
    handlers.output = [state](const std::uint8_t* bytes, std::size_t count) {
        std::lock_guard lock(state->mutex);
        if (count == 0) {
            state->outputEnded = true;
        } else if (state->output.size() < 1025) {
            // Storage is bounded, not cut to the exact limit: 1000 bytes followed by a 5000-byte
            // piece leave 2025, which is enough to see that the reply exceeds 1024. Once 1025 or
            // more are held, later pieces are dropped.
            state->output.append(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(count, 1025));
        }
        state->changed.notify_all();
    };
    handlers.exit = [state](int code) {
        std::lock_guard lock(state->mutex);
        state->status = code;
        state->changed.notify_all();
    };
    std::shared_ptr<PipedProcess> process;
    try {
        process = PipedProcess::start(child, std::move(handlers));
    } catch (const ProcessLaunchError&) {
        return 1;
    }
    using std::chrono::steady_clock;
    const auto after = [](double seconds) {
        return steady_clock::now() +
               std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
    };
    const auto terminateAt = after(limits.terminateAfter);
    const auto giveUpAt = after(limits.waitForExit);
    std::unique_lock lock(state->mutex);
    bool terminated = false;
    // An exit alone is not enough, since the reply may still be on its way; an overlong reply
    // needs no wait for its end.
    while (!(state->status && (state->outputEnded || state->output.size() >= 1025))) {
        const auto now = steady_clock::now();
        if (!terminated && now >= terminateAt) {
            terminated = true;
            process->signal(SIGTERM);  // a hanging worker is asked to end
        }
        // By default this comes at 6 s, one second after the SIGTERM. If the exit is known and
        // only the end of output is missing, the reply so far is still judged below.
        if (now >= giveUpAt) break;
        // Once terminated, the wait aims at `giveUpAt` alone; the passed `terminateAt` would
        // return at once and make the loop spin.
        state->changed.wait_until(lock, terminated ? giveUpAt : std::min(terminateAt, giveUpAt));
    }
    // Copied under the lock, because a handler may still change the state after the loop has given
    // up.
    const std::optional<int> status = state->status;
    const std::string reply = state->output;
    lock.unlock();
    if (!status || *status != 0 || reply.size() > 1024) return 1;
    try {
        JSON json = JSON::parse(reply);
        const JSON::Array* protocols = json["protocols"].arrayRef();
        if (!json.isObject() || protocols == nullptr) return 1;
        // {"protocols": [1, 2]} gives 2; [1] or ["2"] gives 1, as the entry has to be an integer.
        for (const JSON& entry : *protocols)
            if (entry.kind() == JSON::Kind::integer && entry.integer() == 2) return 2;
    } catch (const JSON::Invalid&) {}
    return 1;
}

}  // namespace

WorkerProcess::Failure::Failure(Kind kind) : Error(describe(kind)), kind(kind) {}

std::shared_ptr<WorkerProcess> WorkerProcess::start(const WorkerCommand& command, int protocol, Clock& clock,
                                                    std::vector<std::string> arguments) {
    // Made shared first and launched second, as launch() needs the weak reference. If the launch
    // throws, the half-made worker is destroyed here.
    auto worker = std::make_shared<ChildWorker>(protocol, clock);
    worker->launch(command, std::move(arguments));
    return worker;
}

Task<int> WorkerProcess::probe(WorkerCommand command, ProbeLimits limits) {
    // The command is moved into the closure, so the blocking thread works on its own copy.
    co_return co_await offload([command = std::move(command), limits] { return probeBlocking(command, limits); });
}

JSON readWorkerLine(std::string_view line) {
    JSON json;
    try {
        json = JSON::parse(line);
    } catch (const JSON::Invalid&) {
        throw WorkerProcess::Failure(WorkerProcess::Failure::Kind::invalidPacket);
    }
    if (!json.isObject()) throw WorkerProcess::Failure(WorkerProcess::Failure::Kind::invalidPacket);
    // The framer knows only sizes, so under protocol 2 it lets a 3 MiB line of any type through.
    // The type can be read only after parsing, and here such a line is refused unless it is a
    // result.
    if (line.size() > WorkerProcess::kLineLimit) {
        const std::string* type = json["type"].stringRef();
        if (type == nullptr || *type != "result")
            throw WorkerProcess::Failure(WorkerProcess::Failure::Kind::invalidPacket);
    }
    return json;
}

}  // namespace orvan
