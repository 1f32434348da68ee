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

// Drops the comment lines of a text/event-stream body (a line that starts with ':', with its line ending) as
// pieces of it arrive; a line may be split anywhere between pieces. Readers of an event stream ignore comments,
// so dropping them changes no event, and a piece that held only a keep-alive comment need not be handed on.
class EventStreamCommentFilter {
public:
    // The piece without its comment bytes (possibly empty).
    Bytes filter(const std::uint8_t* data, std::size_t size);

private:
    bool lineStart_ = true;  // the next byte starts a line
    bool inComment_ = false;
    bool dropLineFeed_ = false;  // a comment ended with CR: a line feed right after it is that ending's
};

// Hands the head to the awaiting task and the body to a bounded AsyncStream: while the consumer lets
// kBodyChunksAhead chunks wait, the transfer pauses (the peer is held back by TCP flow control), and it goes
// on once the consumer takes one.
class HTTPStreamSink final : public HTTPTransferSink {
public:
    static constexpr std::size_t kBodyChunksAhead = 16;

    // `dropEventStreamComments`: when the answer is a text/event-stream, its comment lines are dropped here,
    // on the engine thread, rather than handed to the reader.
    explicit HTTPStreamSink(bool dropEventStreamComments = false);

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
    const bool dropEventStreamComments_;
    std::optional<EventStreamCommentFilter> comments_;  // set at the head of an event stream
};

}  // namespace orvan
