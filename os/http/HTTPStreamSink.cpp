#include "os/http/HTTPStreamSink.h"

#include "base/async/Cancellation.h"

namespace orvan {

namespace {

std::exception_ptr sinkCancellation() { return std::make_exception_ptr(CancellationError()); }

}  // namespace

Bytes EventStreamCommentFilter::filter(const std::uint8_t* data, std::size_t size) {
    Bytes kept;
    kept.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (dropLineFeed_) {
            dropLineFeed_ = false;
            if (c == '\n') continue;
        }
        if (inComment_) {
            if (c == '\r' || c == '\n') {
                inComment_ = false;
                lineStart_ = true;
                dropLineFeed_ = c == '\r';
            }
            continue;
        }
        if (lineStart_ && c == ':') {
            inComment_ = true;
            continue;
        }
        lineStart_ = c == '\r' || c == '\n';
        kept.push_back(c);
    }
    return kept;
}

HTTPStreamSink::HTTPStreamSink(bool dropEventStreamComments) : dropEventStreamComments_(dropEventStreamComments) {
    auto [stream, producer] = AsyncStream<Bytes>::make(BufferPolicy::bounded(kBodyChunksAhead));
    stream_.emplace(std::move(stream));
    producer_.emplace(std::move(producer));
}

void HTTPStreamSink::attach(const std::shared_ptr<HTTPTransfer>& transfer) {
    transfer_ = transfer;
    std::weak_ptr<HTTPTransfer> weak = transfer;
    producer_->onTermination([weak](auto) {
        if (auto transfer = weak.lock()) transfer->cancel(sinkCancellation());
    });
}

void HTTPStreamSink::head(const HTTPResponse& response) {
    if (!head_) return;
    if (dropEventStreamComments_ && response.mediaType() == "text/event-stream") comments_.emplace();
    StreamStop stop{.stop =
                        [weak = transfer_](std::exception_ptr reason) {
                            if (auto transfer = weak.lock())
                                transfer->cancel(reason ? std::move(reason) : sinkCancellation());
                        },
                    // The engine holds a transfer while it runs; once it ended, only its sink refers to it.
                    .running = [weak = transfer_] { return !weak.expired(); }};
    head_->resume(StreamedResponse{response, std::move(*stream_), std::move(stop)});
    head_.reset();
    stream_.reset();
}

BodyVerdict HTTPStreamSink::body(const std::uint8_t* data, std::size_t size) {
    // A paused transfer hands the same bytes again later: the filter then starts from where it was before them.
    const std::optional<EventStreamCommentFilter> before = comments_;
    Bytes piece = comments_ ? comments_->filter(data, size) : Bytes(data, data + size);
    // Only comments: nothing for the reader (the engine has already counted the bytes as progress).
    if (piece.empty() && comments_) return BodyVerdict::take();
    switch (producer_->tryYield(std::move(piece))) {
        case StreamYield::enqueued: return BodyVerdict::take();
        case StreamYield::full:
            comments_ = before;
            producer_->whenReady([weak = transfer_] {
                if (auto transfer = weak.lock()) transfer->resume();
            });
            return BodyVerdict::pause();
        case StreamYield::terminated: break;
    }
    return BodyVerdict::stop(sinkCancellation());  // nobody reads any more
}

void HTTPStreamSink::complete(std::exception_ptr error, const HTTPResponse&) {
    if (head_) {
        // Ended before a head arrived (on success complete() always follows a head).
        if (!error) error = std::make_exception_ptr(HTTPError(HTTPError::Kind::notHTTP, "no HTTP response"));
        head_->resumeThrowing(std::move(error));
        head_.reset();
        stream_.reset();
        return;
    }
    if (error) {
        producer_->finish(std::move(error));
    } else {
        producer_->finish();
    }
}

}  // namespace orvan
