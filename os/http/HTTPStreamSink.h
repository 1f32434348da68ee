#pragma once

// The sink of a streamed response (HTTPSession::stream): curl's write callback hands each piece of the body to
// body() on the engine thread. Internal to os/http; benchmarks feed it directly to time the body's way from
// the connection to its reader without a socket.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "base/async/AsyncStream.h"
#include "base/async/Continuation.h"
#include "os/http/HTTP.h"
#include "os/http/HTTPEngine.h"

namespace orvan {

// Hands the head to the awaiting task and the body to a bounded AsyncStream: while the consumer lets
// kBodyChunksAhead chunks wait, the transfer pauses (the peer is held back by TCP flow control), and it goes
// on once the consumer takes one.
class HTTPStreamSink final : public HTTPTransferSink {
public:
    static constexpr std::size_t kBodyChunksAhead = 16;

    HTTPStreamSink();

    // Dropping or cancelling the consumer stops the transfer; a paused transfer is resumed through it.
    void attach(const std::shared_ptr<HTTPTransfer>& transfer);
    // The task waiting for the head.
    void bind(Continuation<StreamedResponse> continuation) { head_.emplace(std::move(continuation)); }

    void head(const HTTPResponse& response) override;
    BodyVerdict body(const std::uint8_t* data, std::size_t size) override;
    void complete(std::exception_ptr error, const HTTPResponse& response) override;

private:
    std::optional<Continuation<StreamedResponse>> head_;
    std::optional<AsyncStream<Bytes>> stream_;
    std::optional<AsyncStream<Bytes>::Continuation> producer_;
    std::weak_ptr<HTTPTransfer> transfer_;
};

}  // namespace orvan
