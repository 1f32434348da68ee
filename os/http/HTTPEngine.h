#pragma once

// The callback engine under HTTPSession: one curl multi handle on one thread of its own. Transfers are
// started and cancelled from any thread; their events reach a sink on the engine thread. Internal to
// os/http (no curl types appear here).

#include "os/http/HTTPRecords.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace orvan {

// Receives the events of one transfer, all on the engine thread, never two at once.
class HTTPTransferSink {
public:
    virtual ~HTTPTransferSink() = default;
    // The head of the final response (status and fields) has arrived; called at most once, before any body.
    virtual void head(const HTTPResponse& response) { (void)response; }
    // Bytes of the body. A non-null result stops the transfer; that error becomes its outcome.
    virtual std::exception_ptr body(const std::uint8_t* data, std::size_t size) = 0;
    // Called exactly once for every started transfer: a null error means success with that response.
    virtual void complete(std::exception_ptr error, const HTTPResponse& response) = 0;
};

enum class HTTPTimeoutMode {
    wholeTransfer,  // timeoutSeconds bounds the whole transfer
    idle,           // timeoutSeconds bounds every wait for bytes; transferTimeoutSeconds the whole transfer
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
};

class HTTPEngine {
public:
    HTTPEngine();
    ~HTTPEngine();  // completes what still runs with HTTPError cancelled, then joins the thread
    HTTPEngine(const HTTPEngine&) = delete;
    HTTPEngine& operator=(const HTTPEngine&) = delete;

    // Checks the request (method, address and header syntax; throws HTTPError network when malformed) and
    // makes a transfer for it, not yet started.
    std::shared_ptr<HTTPTransfer> makeTransfer(HTTPRequest request, HTTPTimeoutMode mode,
                                               std::shared_ptr<HTTPTransferSink> sink);

    std::size_t activeTransfers() const;

    struct State;  // the engine thread's state, shared with the transfers (defined in the source)

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
