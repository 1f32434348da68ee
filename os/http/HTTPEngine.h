#pragma once

// The callback engine under HTTPSession: one curl multi handle on one thread of its own, started with the first
// transfer and ended once no transfer has run for a short while (the next transfer starts another; the multi
// handle and its open connections are kept). Transfers are started and cancelled from any thread; their events reach a
// sink on the engine thread. Internal to os/http (no curl types appear here).

#include "base/net/LoopbackPeerCheck.h"
#include "os/http/HTTPRecords.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvan {

// What a sink does with bytes of the body.
struct BodyVerdict {
    enum class Kind {
        take,   // the bytes are taken
        pause,  // not taken: the transfer pauses (reads nothing more) and the same bytes come again after
                // HTTPTransfer::resume()
        stop,   // not taken: the transfer stops at once and `error` becomes its outcome
    };
    Kind kind = Kind::take;
    std::exception_ptr error;

    static BodyVerdict take() { return {}; }
    static BodyVerdict pause() { return {Kind::pause, nullptr}; }
    static BodyVerdict stop(std::exception_ptr error) { return {Kind::stop, std::move(error)}; }
};

// Receives the events of one transfer, all on the engine thread, never two at once.
class HTTPTransferSink {
public:
    virtual ~HTTPTransferSink() = default;
    // The head of the final response (status and fields) has arrived; called at most once, before any body.
    virtual void head(const HTTPResponse& response) { (void)response; }
    // Bytes of the body. A sink that pauses arranges for resume() to be called once it can take more.
    virtual BodyVerdict body(const std::uint8_t* data, std::size_t size) = 0;
    // Called exactly once for every started transfer: a null error means success with that response.
    virtual void complete(std::exception_ptr error, const HTTPResponse& response) = 0;
};

// One transfer of an engine.
class HTTPTransfer {
public:
    virtual ~HTTPTransfer() = default;
    // Hands the transfer to the engine thread; the sink's complete() is called exactly once afterwards.
    // Later calls do nothing.
    virtual void start() = 0;
    // Stops the transfer (promptly, from any thread) and completes it with `reason`. Only the first call
    // counts; after completion it does nothing.
    virtual void cancel(std::exception_ptr reason) = 0;
    // Lets a transfer that its sink paused go on (from any thread; the engine thread resumes it). While
    // paused, the time-out without progress does not run: the reader is slow, not the peer. Does nothing
    // when the transfer is not paused.
    virtual void resume() = 0;
};

class HTTPEngine {
public:
    // `linger`: how long the engine thread waits for another transfer after the last one ended before it ends.
    // `peers`: the check every connection to the loopback goes through.
    explicit HTTPEngine(std::chrono::milliseconds linger, LoopbackPeerCheck peers = {});
    ~HTTPEngine();  // completes what still runs with HTTPError cancelled, then joins the thread
    HTTPEngine(const HTTPEngine&) = delete;
    HTTPEngine& operator=(const HTTPEngine&) = delete;

    struct Options {
        // The limit for the whole transfer when the request names none.
        std::optional<double> transferLimitSeconds;
        // curl's receive buffer (its largest read and body piece); 0 for curl's default of 16 KiB.
        std::size_t receiveBufferBytes = 0;
    };

    // Checks the request (method, address and header syntax; throws HTTPError network when malformed) and
    // makes a transfer for it, not yet started. The request's timeoutSeconds bounds every wait without
    // progress (no bytes sent or received), its transferTimeoutSeconds the whole transfer.
    std::shared_ptr<HTTPTransfer> makeTransfer(HTTPRequest request, std::shared_ptr<HTTPTransferSink> sink,
                                               Options options);

    // Ends the engine for good, as the process ends: what still runs completes with HTTPError cancelled, a transfer
    // started later fails so at once, and no thread starts again. Waits up to `bound` for the engine thread to end
    // (it may be inside libcurl: loading it with the first transfer, or in a call); false when it has not.
    bool shutDown(std::chrono::milliseconds bound);

    std::size_t activeTransfers() const;
    // Whether the engine thread runs (for tests and diagnostics).
    bool threadRunning() const;

    struct State;  // the engine thread's state, shared with the transfers (defined in the source)

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
