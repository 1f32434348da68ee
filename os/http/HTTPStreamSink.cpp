#include "os/http/HTTPStreamSink.h"

#include "base/async/Cancellation.h"

namespace orvan {

namespace {

std::exception_ptr cancellation() { return std::make_exception_ptr(CancellationError()); }

}  // namespace

HTTPStreamSink::HTTPStreamSink() {
    auto [stream, producer] = AsyncStream<Bytes>::make(BufferPolicy::bounded(kBodyChunksAhead));
    stream_.emplace(std::move(stream));
    producer_.emplace(std::move(producer));
}

void HTTPStreamSink::attach(const std::shared_ptr<HTTPTransfer>& transfer) {
    transfer_ = transfer;
    std::weak_ptr<HTTPTransfer> weak = transfer;
    producer_->onTermination([weak](auto) {
        if (auto transfer = weak.lock()) transfer->cancel(cancellation());
    });
}

void HTTPStreamSink::head(const HTTPResponse& response) {
    if (!head_) return;
    head_->resume(StreamedResponse{response, std::move(*stream_)});
    head_.reset();
    stream_.reset();
}

BodyVerdict HTTPStreamSink::body(const std::uint8_t* data, std::size_t size) {
    switch (producer_->tryYield(Bytes(data, data + size))) {
        case StreamYield::enqueued: return BodyVerdict::take();
        case StreamYield::full:
            producer_->whenReady([weak = transfer_] {
                if (auto transfer = weak.lock()) transfer->resume();
            });
            return BodyVerdict::pause();
        case StreamYield::terminated: break;
    }
    return BodyVerdict::stop(cancellation());  // nobody reads any more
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
