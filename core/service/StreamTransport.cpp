#include "core/service/StreamTransport.h"

#include <cstring>

#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "core/service/EventStreamFollower.h"

namespace orvan {

namespace {

using Chunks = AsyncStream<Bytes>;

// Reads `source` and hands its bytes on to `sink` in chunks that end at a line feed or at the chunk limit.
Task<void> rechunk(std::shared_ptr<Chunks> source, Chunks::Continuation sink) {
    constexpr std::size_t limit = URLSessionStreamTransport::chunkLimit;
    try {
        Bytes buffer;
        buffer.reserve(limit);
        while (auto piece = co_await source->next()) {
            const std::uint8_t* p = piece->data();
            const std::uint8_t* const end = p + piece->size();
            while (p < end) {
                const std::size_t room = limit - buffer.size();
                const std::size_t span = std::min(room, static_cast<std::size_t>(end - p));
                const auto* lf = static_cast<const std::uint8_t*>(std::memchr(p, '\n', span));
                const std::uint8_t* stop = lf != nullptr ? lf + 1 : p + span;
                buffer.insert(buffer.end(), p, stop);
                p = stop;
                if (lf != nullptr || buffer.size() >= limit) {
                    Bytes chunk;
                    chunk.reserve(limit);
                    chunk.swap(buffer);
                    if (!co_await sink.send(std::move(chunk))) co_return;  // nobody reads any more
                }
            }
        }
        if (!buffer.empty() && !co_await sink.send(std::move(buffer))) co_return;
        sink.finish();
    } catch (...) {
        sink.finish(std::current_exception());
    }
}

Task<StreamedResponse> openOn(HTTPSession* session, HTTPRequest request) {
    if (!request.transferTimeoutSeconds)
        request.transferTimeoutSeconds = URLSessionStreamTransport::transferTimeoutSeconds;
    std::optional<StreamedResponse> opened;
    try {
        opened.emplace(co_await session->stream(std::move(request)));
    } catch (const HTTPError& error) {
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    if (!opened) throw StreamError::transport("no_http_response");

    auto source = std::make_shared<Chunks>(std::move(opened->body));
    // Bounded, so that a slow reader holds the transfer back through the body stream below.
    auto [chunks, sink] = Chunks::make(BufferPolicy::bounded(URLSessionStreamTransport::chunksAhead));
    Executor* executor = co_await currentExecutor();
    if (executor == nullptr) executor = &threadPool();
    TaskHandle<void> reader = spawn(*executor, rechunk(source, sink));
    // When the consumer stops listening, the reader stops, and with it the transfer.
    sink.onTermination([reader](StreamTermination how) {
        if (how == StreamTermination::cancelled) reader.cancel();
    });
    co_return StreamedResponse{std::move(opened->response), std::move(chunks)};
}

}  // namespace

HTTPSession& URLSessionStreamTransport::session() {
    static HTTPSession streams;
    return streams;
}

Task<StreamedResponse> URLSessionStreamTransport::open(HTTPRequest request) {
    return openOn(session_, std::move(request));
}

std::shared_ptr<StreamTransport> sharedStreamTransport() {
    static const std::shared_ptr<StreamTransport> transport = std::make_shared<URLSessionStreamTransport>();
    return transport;
}

}  // namespace orvan
